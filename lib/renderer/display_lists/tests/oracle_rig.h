#pragma once

// What the display-list oracle draws with on lavapipe: the renderer state over a fresh console
// memory with the shader library, the uber shader, a texture cache and, for frames the workload
// thread draws, a started workload queue; and the small display lists it runs, each with the
// picture the console's rules give. The oracle test and the workload-processing benchmark share it.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/display_list_harness.h"
#include "testsupport/zorv_gpu.h"

namespace Zorv {

class BufferUploader;
class FramebufferPasses;
class RenderWorker;
class ShaderCache;
class ShaderLibrary;
class SharedResources;
class TextureCache;

namespace oracle {

using testsupport::GBICommand;

// A 320 x 240 RGBA16 colour image, dither off.
inline constexpr uint32_t image = 0x100000;
inline constexpr uint32_t width = 320;
inline constexpr uint32_t height = 240;
inline constexpr uint16_t red = 0xF801;
inline constexpr uint16_t background = 0x07C1;

struct Pixel {
    uint32_t x, y;
};

// A fill of the whole screen, or of the rows above `rows`, in the colour.
std::vector<GBICommand> fillScreen(uint16_t color, uint32_t rows = height);
std::vector<GBICommand> fillRectangle(uint16_t color, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry);

// The F3DEX2 geometry modes and the one-cycle state of the shaded draws.
inline constexpr uint32_t cullFront = 0x200;
inline constexpr uint32_t cullBack = 0x400;
inline constexpr uint32_t shadeCombine0 = 0xFFFFFF;  // G_CC_SHADE in both cycles
inline constexpr uint32_t shadeCombine1 = 0xFFFE793C;
inline constexpr uint32_t oneCycleNoDither = 3u << 6;
inline constexpr uint32_t opaqueSurface = 0x0F0A4000;  // FORCE_BL, CVG_DST_CLAMP, blended as the input

// Triangles through a projection and a modelview, both in the console's layout (row vectors, a
// translation in the fourth row), over a viewport centred on the screen: x = 160 + sx x,
// y = 120 - sy y of the projected point, with sx = 160 and sy = 120 unless a test sets its own
// scale (in quarter pixels). The combiner and other mode are G_CC_SHADE, opaque, unless a test
// sets its own; `setup` runs before the triangles (texture loads, say).
struct Mesh {
    std::array<int16_t, 2> viewportScale = {width * 2, height * 2};
    float projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float modelview[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::vector<testsupport::ConsoleVertex> vertices;
    std::vector<std::array<uint32_t, 3>> triangles;
    uint32_t geometryMode = 0;  // beside shade and smooth shading
    uint32_t combine0 = shadeCombine0, combine1 = shadeCombine1;
    uint32_t otherModeHigh = oneCycleNoDither, otherModeLow = opaqueSurface;
    std::vector<GBICommand> setup;
    bool textured = false;  // G_TEXTURE on, tile 0, with these scales
    uint16_t textureScale = 0xFFFF;
    uint32_t textureLevel = 0;  // G_TEXTURE's level: the tiles after tile 0 that texture LOD reads
};
// Writes the mesh's matrices, viewport and vertices, at the same places for every mesh, and gives
// its display list.
void writeMesh(testsupport::PhysicalRdram& rdram, const Mesh& mesh);
std::vector<GBICommand> drawMesh(testsupport::PhysicalRdram& rdram, const Mesh& mesh);

// A G_CC_SHADE triangle through an orthographic projection over (80, 180), (240, 180) and
// (160, 60), one colour at every vertex.
inline constexpr uint16_t shadeColor = 0xF83F;         // as RGBA16
inline constexpr uint32_t shadeTexel = 0xFFF800F8u;    // as the render target's RGBA8
inline constexpr Pixel insideTriangle{160, 140};
inline constexpr Pixel outsideTriangle[] = {{10, 10}, {300, 170}};
std::vector<GBICommand> shadeTriangle(testsupport::PhysicalRdram& rdram);

inline constexpr uint32_t textureSide = 16;

// 16 x 16 RGBA16 textures loaded by LOADTILE, the i-th under tile i from TMEM 512 i, wrapped.
using TexelAt = uint16_t (*)(uint32_t s, uint32_t t);
std::vector<GBICommand> loadTextures(testsupport::PhysicalRdram& rdram, std::initializer_list<TexelAt> textures);
// `texel` under tile 0 and `texelB` (each texel's red differs from the first's, alpha on where
// s + t is even) under tile 1.
uint16_t texelB(uint32_t s, uint32_t t);
std::vector<GBICommand> loadTwoTextures(testsupport::PhysicalRdram& rdram);
// A one- or two-cycle texture rectangle of tile 0 over `side` x `side` pixels from the corner,
// `texels` texels a row and a column stretched over them.
std::vector<GBICommand> textureRectangle(Pixel corner, uint32_t side = textureSide, uint32_t texels = textureSide);
// A quad of two triangles over `side` x `side` pixels from the corner with tile 0's 16 x 16
// texels on it (an orthographic projection over a viewport of 128 pixels each way).
Mesh texturedQuad(Pixel corner, uint32_t side = textureSide);

// LOADTILE of a side x side RGBA16 image at the address into TMEM from word `tmem`, described by
// `tile`, wrapped at `mask` bits (0: not masked).
std::vector<GBICommand> loadImage(uint32_t address, uint32_t side, uint32_t tmem, uint32_t tile, uint32_t mask);
// A copy-mode texture rectangle of tile 0 over side x side pixels from the corner, under the
// other mode's dither bits (high word bits 4-7).
std::vector<GBICommand> copyRectangle(Pixel corner, uint32_t side, uint32_t dither = oneCycleNoDither);

// A 16 x 16 RGBA16 texture of distinct texels, copied by a copy-mode texture rectangle to (100, 50).
inline constexpr Pixel textureCorner{100, 50};
uint16_t texel(uint32_t s, uint32_t t);
std::vector<GBICommand> copyTextureRectangle(testsupport::PhysicalRdram& rdram, Pixel corner = textureCorner);

// A 320 x 240 RGBA16 background copied over the screen by S2DEX2's G_BG_COPY in bands of the six
// rows TMEM holds. Its rows repeat every eight bands: a device without descriptor indexing binds 32
// textures a frame, fewer than the 40 bands of distinct rows would need.
uint16_t backgroundPixel(uint32_t x, uint32_t y);
std::vector<GBICommand> copyBackground(testsupport::PhysicalRdram& rdram);

class Rig {
public:
    Rig();
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // False without a Vulkan device. With `workloadThread` the full sync hands its workload to
    // the started queue, else it renders the frame into RDRAM itself.
    bool open(bool workloadThread);
    // Destroys everything, the device last, and gives the validation layer's messages.
    std::vector<std::string> close();

    void fillRDRAM(uint16_t value);
    // Frames after this draw into RDRAM themselves, or are left to the workload thread; either
    // way the workload thread draws them into the render target.
    void setRenderToRAM(bool on);
    // The commands after the colour image, a full-screen scissor and the fill cycle, then a full
    // sync.
    void runFrame(const std::vector<GBICommand>& commands);
    std::vector<uint16_t> rdramImage();
    // The workload thread's frames: the resolution scale of the next ones.
    void setScale(uint32_t scale);
    // Waits until the workload thread has drawn the last frame.
    void waitForWorkloadThread();
    // The first `rows` console rows of the colour image's render target at the scale; empty when
    // the target is smaller.
    std::vector<uint32_t> drawnImage(uint32_t scale, uint32_t rows = height);
    // The same of the colour image of that address, width and pixel size (2: 16-bit, 3: 32-bit).
    std::vector<uint32_t> drawnTexels(uint32_t address, uint32_t imageWidth, uint32_t rows, uint32_t scale = 1,
                                      uint32_t siz = 2);
    TextureCache& textureCache() { return *textureCache_; }
    // Compiles the specialised shaders of every draw call submitted so far, which later frames
    // draw with instead of the uber shader; false when one could not be made.
    bool compileSpecialisedShaders();
    uint32_t specialisedShaderCount();

    testsupport::ZorvGpu gpu;
    std::unique_ptr<testsupport::DisplayListHarness> harness;

private:
    std::unique_ptr<ShaderLibrary> library_;
    std::unique_ptr<ShaderCache> shaderCache_;
    std::unique_ptr<BufferUploader> uploaders_[3];
    std::unique_ptr<RenderWorker> textureDirectWorker_;
    std::unique_ptr<RenderWorker> textureCopyWorker_;
    std::unique_ptr<TextureCache> textureCache_;
    std::unique_ptr<SharedResources> shared_;
    std::unique_ptr<RenderWorker> workloadWorker_;
    std::unique_ptr<BufferUploader> queueUploaders_[3];
};

}  // namespace oracle
}  // namespace Zorv
