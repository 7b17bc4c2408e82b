/*
 * Builds small display lists and runs them through the renderer, so that a test can compare what
 * is drawn with known pixels. Builders that need textures, matrices or vertices write them into
 * RDRAM at fixed addresses and return commands that point there. After Rig::open() succeeds,
 * runFrame() wraps such a list in the common frame state and runs it. The result is read from
 * RDRAM by rdramImage() or, after open(true), from the workload thread's render target by
 * drawnTexels(), which waits for that thread first.
 */
#include "oracle_rig.h"

#include <mutex>
#include <utility>

#include "zorv/buffer_uploader.h"
#include "zorv/library_framebuffer_passes.h"
#include "zorv/render_worker.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_library.h"
#include "zorv/shared_resources.h"
#include "zorv/texture_cache.h"
#include "zorv/workload_queue.h"

namespace Zorv::oracle {
namespace {

namespace gbi = testsupport::gbi;

// The cycle type is bits 20-21 of the other mode's high word: 3 is fill, 2 is copy.
constexpr uint32_t fillCycle = 3u << 20;
constexpr uint32_t copyCycle = 2u << 20;
constexpr uint32_t noDither = oneCycleNoDither;

// The projection is here and the modelview 64 bytes on, the size of one fixed-point matrix.
constexpr uint32_t matrixAddress = 0x10000;
constexpr uint32_t viewportAddress = 0x11000;
constexpr uint32_t vertexAddress = 0x20000;
constexpr uint32_t shadeBit = 0x4;
constexpr uint32_t smoothShadingBit = 0x200000;

// Clear of the colour image, which takes 320 * 240 * 2 = 0x25800 bytes from 0x100000.
constexpr uint32_t textureAddress = 0x200000;
constexpr uint32_t backgroundImage = 0x300000;
constexpr uint32_t backgroundRecord = 0x2F0000;

// The fill colour register holds two 16-bit pixels side by side, so 0xF801 becomes 0xF801F801.
uint32_t pair(uint16_t color) { return uint32_t{color} << 16 | color; }

}  // namespace

// Corners are whole pixels, turned into the RDP's quarter pixels. The fill cycle includes the
// lower-right one, so (0, 0) to (319, 239) is the full screen. It relies on the fill cycle that
// runFrame() sets; after a list that changed the cycle, it must be set again.
std::vector<GBICommand> fillRectangle(uint16_t color, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    return {gbi::rdp::setFillColor(pair(color)), gbi::rdp::fillRect(ulx * 4, uly * 4, lrx * 4, lry * 4)};
}

// `rows` must be at least 1, since rows - 1 is unsigned and would wrap at 0.
std::vector<GBICommand> fillScreen(uint16_t color, uint32_t rows) {
    return fillRectangle(color, 0, 0, width - 1, rows - 1);
}

// A second mesh written before the first one's list has run replaces the first one's data, as both
// lists point at the same addresses.
void writeMesh(testsupport::PhysicalRdram& rdram, const Mesh& mesh) {
    rdram.writeFixedMatrix(matrixAddress, mesh.projection);
    rdram.writeFixedMatrix(matrixAddress + 64, mesh.modelview);
    // The viewport is in quarter pixels: the translation of 640 and 480 is the screen's centre,
    // (160, 120).
    rdram.writeViewport(viewportAddress, {mesh.viewportScale[0], mesh.viewportScale[1], 511},
                        {width * 2, height * 2, 511});
    // A console vertex is 16 bytes.
    for (size_t i = 0; i < mesh.vertices.size(); i++) rdram.writeVertex(vertexAddress + 16 * i, mesh.vertices[i]);
}

std::vector<GBICommand> drawMesh(testsupport::PhysicalRdram& rdram, const Mesh& mesh) {
    writeMesh(rdram, mesh);
    std::vector<GBICommand> commands = mesh.setup;
    // The matrices, viewport and geometry mode must precede the vertex command, because F3DEX2
    // transforms vertices as it loads them. The mesh's own setup comes earlier still, so any other
    // mode or combiner it sets is replaced here. One command loads all the vertices, and F3DEX2's
    // vertex buffer holds 32 of them.
    commands.insert(commands.end(),
                    {gbi::rdp::setOtherMode(mesh.otherModeHigh, mesh.otherModeLow),
                     gbi::rdp::setCombine(mesh.combine0, mesh.combine1),
                     mesh.textured ? gbi::f3dex2::texture(mesh.textureScale, mesh.textureScale, mesh.textureLevel, 0, 1)
                                   : gbi::f3dex2::texture(0, 0, 0, 0, 0),
                     gbi::f3dex2::geometryMode(0, shadeBit | smoothShadingBit | mesh.geometryMode),
                     gbi::f3dex2::matrix(matrixAddress, 4 | 2 | 1), gbi::f3dex2::matrix(matrixAddress + 64, 2 | 1),
                     gbi::f3dex2::moveMem(8, 0, viewportAddress),
                     gbi::f3dex2::vertex(static_cast<uint32_t>(mesh.vertices.size()), 0, vertexAddress)});
    // Vertices were loaded from slot 0, so an index into mesh.vertices is also the slot number.
    for (const auto& [a, b, c] : mesh.triangles) commands.push_back(gbi::f3dex2::triangle(a, b, c));
    return commands;
}

std::vector<GBICommand> shadeTriangle(testsupport::PhysicalRdram& rdram) {
    // x and y over 256 units each way span half the screen.
    Mesh mesh;
    // The corner (-128, -128) projects to (-0.5, -0.5), which the default viewport puts at x = 160
    // - 80 = 80 and y = 120 + 60 = 180.
    mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 256;
    const std::pair<int16_t, int16_t> corners[] = {{-128, -128}, {128, -128}, {0, 128}};
    for (const auto& [x, y] : corners) {
        testsupport::ConsoleVertex v;
        v.x = x;
        v.y = y;
        // 0xF8 is 31 in five bits with nothing lost below, so the same colour is exact both as
        // RGBA16 and as RGBA8.
        v.r = 0xF8;
        v.b = 0xF8;
        v.a = 0xFF;
        mesh.vertices.push_back(v);
    }
    mesh.triangles = {{0, 1, 2}};
    return drawMesh(rdram, mesh);
}

// Red alone gives s and green alone gives t, so no two texels match. Both coordinates must stay
// below 16, or 2 * s and 2 * t outgrow their five bits. For example, texel(1, 2) is 0x1000 | 0x100
// | 6 | 1 = 0x1107.
uint16_t texel(uint32_t s, uint32_t t) {
    return static_cast<uint16_t>((2 * s) << 11 | (2 * t) << 6 | ((s + t) & 31) << 1 | 1);
}

// Red is odd here and even in texel(), so the two textures differ at every position. For example,
// texelB(1, 2) has red 29, green 5, blue 5 and alpha 0, which is 0xE94A.
uint16_t texelB(uint32_t s, uint32_t t) {
    return static_cast<uint16_t>((31 - 2 * s) << 11 | ((2 * t + 1) & 31) << 6 | ((3 * s + t) & 31) << 1 | ((s + t + 1) & 1));
}

std::vector<GBICommand> loadTextures(testsupport::PhysicalRdram& rdram, std::initializer_list<TexelAt> textures) {
    std::vector<GBICommand> commands;
    uint32_t tile = 0;
    for (TexelAt texelAt : textures) {
        const uint32_t address = textureAddress + 0x1000 * tile;
        for (uint32_t t = 0; t < textureSide; t++) {
            for (uint32_t s = 0; s < textureSide; s++) rdram.write16(address + 2 * (t * textureSide + s), texelAt(s, t));
        }
        // TMEM is addressed in 64-bit words and a 16 x 16 texture takes 64, so tile 1 starts at
        // word 64. Eight textures fill all 512 words and use up the eight tiles. The mask of 4
        // bits wraps at 16 texels.
        const std::vector<GBICommand> load = loadImage(address, textureSide, tile * textureSide * textureSide / 4, tile, 4);
        commands.insert(commands.end(), load.begin(), load.end());
        tile++;
    }
    return commands;
}

std::vector<GBICommand> loadTwoTextures(testsupport::PhysicalRdram& rdram) { return loadTextures(rdram, {texel, texelB}); }

std::vector<GBICommand> textureRectangle(Pixel corner, uint32_t side, uint32_t texels) {
    // The step is in 1/1024 texel: 16 texels over 16 pixels give 1024, over 32 pixels 512. `side`
    // must not be 0, and a quotient that is not whole is cut down.
    const auto step = static_cast<int32_t>((texels << 10) / side);
    // Outside copy and fill cycles the lower-right edge is exclusive, hence corner + side with no
    // 1 taken off.
    const auto commands = gbi::rdp::texRect(corner.x * 4, corner.y * 4, (corner.x + side) * 4, (corner.y + side) * 4, 0,
                                            0, 0, step, step, gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
    return {commands.begin(), commands.end()};
}

// The caller loads tile 0 and sets a combiner that reads it, as the mesh keeps the default one,
// which shows only the white shade.
Mesh texturedQuad(Pixel corner, uint32_t side) {
    Mesh mesh;
    mesh.viewportScale = {128 * 4, 128 * 4};
    mesh.projection[0][0] = mesh.projection[1][1] = 1.0f / 128;
    // Texture coordinates twice the texels, under a scale of exactly one half.
    mesh.textured = true;
    mesh.textureScale = 0x8000;
    // With a 128-pixel viewport scale and a projection of 1/128, one unit is one pixel. Corner
    // (100, 50) becomes (-60, 70), measured from the screen's centre with y upwards.
    const auto x0 = static_cast<int16_t>(corner.x - width / 2), y0 = static_cast<int16_t>(height / 2 - corner.y);
    const auto n = static_cast<int16_t>(side);
    // Texture coordinates have five fraction bits, so 16 texels are 512. The vertices hold 1024,
    // and 0x8000 out of 0x10000 halves that exactly, while the largest scale, 0xFFFF, falls just
    // short of one.
    constexpr int16_t end = textureSide * 32 * 2;
    const auto vertex = [](int x, int y, int16_t s, int16_t t) {
        return testsupport::ConsoleVertex{.x = static_cast<int16_t>(x), .y = static_cast<int16_t>(y), .s = s, .t = t,
                                          .r = 0xFF, .g = 0xFF, .b = 0xFF, .a = 0xFF};
    };
    mesh.vertices = {vertex(x0, y0, 0, 0), vertex(x0 + n, y0, end, 0), vertex(x0 + n, y0 - n, end, end),
                     vertex(x0, y0 - n, 0, end)};
    // Both triangles wind the same way, so a cull mode keeps or drops the whole quad.
    mesh.triangles = {{0, 2, 1}, {0, 3, 2}};
    return mesh;
}

std::vector<GBICommand> loadImage(uint32_t address, uint32_t side, uint32_t tmem, uint32_t tile, uint32_t mask) {
    // TMEM words in a row of 16-bit texels, 4 for a side of 16; `side` must be a multiple of 4 for
    // rows to fill whole words.
    const uint32_t line = side * 2 / 8;
    const uint32_t last = (side - 1) * 4;
    // Tile 7 only carries the load, and `tile` then describes the same TMEM for drawing. The load
    // sync lets earlier use of TMEM finish before it is overwritten, and the pipe sync does the
    // same for the tile settings that follow.
    return {gbi::rdp::setTextureImage(0, 2, side, address),
            gbi::rdp::setTile(0, 2, line, tmem, 7, 0, 0, 0, 0, 0, 0, 0),
            gbi::rdp::loadSync(),
            gbi::rdp::loadTile(7, 0, 0, last, last),
            gbi::rdp::pipeSync(),
            gbi::rdp::setTile(0, 2, line, tmem, tile, 0, 0, mask, 0, 0, mask, 0),
            gbi::rdp::setTileSize(tile, 0, 0, last, last)};
}

std::vector<GBICommand> copyRectangle(Pixel corner, uint32_t side, uint32_t dither) {
    // Copy mode includes the lower-right corner and steps four texels a cycle.
    const auto commands = gbi::rdp::texRect(corner.x * 4, corner.y * 4, (corner.x + side - 1) * 4,
                                            (corner.y + side - 1) * 4, 0, 0, 0, 4 << 10, 1 << 10,
                                            gbi::f3dex2::rdpHalf1Opcode, gbi::f3dex2::rdpHalf2Opcode);
    // The copy cycle stays on after this list, so a fill that follows in the same frame has to set
    // its own cycle again.
    std::vector<GBICommand> out = {gbi::rdp::setOtherMode(copyCycle | dither, 0)};
    out.insert(out.end(), commands.begin(), commands.end());
    return out;
}

std::vector<GBICommand> copyTextureRectangle(testsupport::PhysicalRdram& rdram, Pixel corner) {
    for (uint32_t t = 0; t < textureSide; t++) {
        for (uint32_t s = 0; s < textureSide; s++) rdram.write16(textureAddress + 2 * (t * textureSide + s), texel(s, t));
    }
    // No mask is needed, as 16 pixels at one texel each never leave the texture.
    std::vector<GBICommand> commands = loadImage(textureAddress, textureSide, 0, 0, 0);
    const std::vector<GBICommand> copy = copyRectangle(corner, textureSide);
    commands.insert(commands.end(), copy.begin(), copy.end());
    return commands;
}

uint16_t backgroundPixel(uint32_t x, uint32_t y) {
    // 48 rows are eight bands of six. Rows 32 apart have equal red and green, and row / 32 in the
    // blue tells them apart; x / 32 does so for columns. For example, (33, 50) is row 2 and gives
    // 0x0883.
    const uint32_t row = y % 48;
    return static_cast<uint16_t>((x & 31) << 11 | (row & 31) << 6 | ((x / 32 + row / 32) & 31) << 1 | 1);
}

std::vector<GBICommand> copyBackground(testsupport::PhysicalRdram& rdram) {
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) rdram.write16(backgroundImage + 2 * (y * width + x), backgroundPixel(x, y));
    }
    testsupport::Background record;
    // Sizes are in quarter pixels, and the image and frame are equal, so the copy neither crops
    // nor repeats.
    record.imageW = record.frameW = width * 4;
    record.imageH = record.frameH = height * 4;
    record.imagePtr = backgroundImage;
    record.imageFmt = 0;
    record.imageSiz = 2;
    // A row takes 80 TMEM words, so six rows take 480 of the 512 and a seventh would not fit. The
    // height is in quarter rows.
    record.tmemWOrScaleW = width * 2 / 8;
    record.tmemHOrScaleH = 6 * 4;
    rdram.writeBackground(backgroundRecord, record);
    // The background command belongs to S2DEX2, whereas open() leaves the harness on F3DEX2.
    return {gbi::rdp::setOtherMode(copyCycle | noDither, 0), gbi::s2dex2::backgroundCopy(backgroundRecord)};
}

// Defined here, where the types that the header only declares are complete, as the unique_ptr
// members need.
Rig::Rig() = default;

// Drops the validation messages; a test that checks them calls close() itself.
Rig::~Rig() { close(); }

bool Rig::open(bool workloadThread) {
    if (!gpu.open()) return false;
    brell::RenderDevice* device = gpu.device.get();
    library_ = std::make_unique<ShaderLibrary>(false, false);
    library_->setupCommonShaders(gpu.renderInterface.get(), device);
    library_->setupMultisamplingShaders(gpu.renderInterface.get(), device, {});
    shaderCache_ = std::make_unique<ShaderCache>(0, 1);
    shaderCache_->setupUberShader(device, brell::RenderShaderFormat::SPIRV, *library_, {});
    for (auto& uploader : uploaders_) uploader = std::make_unique<BufferUploader>(device);
    // The texture cache is given plain pointers to both workers, so they are made before it and
    // must outlive it.
    textureDirectWorker_ = std::make_unique<RenderWorker>(device, "Texture Direct", brell::RenderCommandListType::DIRECT);
    textureCopyWorker_ = std::make_unique<RenderWorker>(device, "Texture Copy", brell::RenderCommandListType::COPY);
    textureCache_ = std::make_unique<TextureCache>(textureDirectWorker_.get(), textureCopyWorker_.get(), 0, library_.get());

    harness = std::make_unique<testsupport::DisplayListHarness>();
    testsupport::DisplayListHarness& h = *harness;
    // Starts from what the harness already holds there and adds the rig's objects, which stay
    // owned by the rig.
    StateShared shared = h.state.shared;
    shared.device = device;
    shared.framebufferGraphicsWorker = gpu.worker.get();
    shared.shaderLibrary = library_.get();
    shared.shaderCache = shaderCache_.get();
    shared.textureCache = textureCache_.get();
    for (size_t i = 0; i < 3; i++) shared.bufferUploaders[i] = uploaders_[i].get();
    h.state.setup(shared);
    h.useFamily(GBIFamily::F3DEX2);
    h.emulatorConfig.renderToRAM = !workloadThread;
    // Without the workload thread shared_ stays null, so setScale() and drawnTexels() may be used
    // only after open(true).
    if (!workloadThread) return true;

    workloadWorker_ = std::make_unique<RenderWorker>(device, "Workload Graphics", brell::RenderCommandListType::DIRECT);
    for (auto& uploader : queueUploaders_) uploader = std::make_unique<BufferUploader>(device);
    shared_ = std::make_unique<SharedResources>();
    // Set without the lock, since the queue does not have this object yet. Manual resolution goes
    // with the multiplier that setScale() writes.
    shared_->userConfigChanged = false;
    shared_->discardFramebuffers = false;
    shared_->userConfig.resolution = UserConfiguration::Resolution::Manual;
    h.workloadQueue.setup({.device = device,
                           .workloadGraphicsWorker = workloadWorker_.get(),
                           .bufferUploaders = {queueUploaders_[0].get(), queueUploaders_[1].get(),
                                               queueUploaders_[2].get()},
                           .presentQueue = &h.presentQueue,
                           .sharedResources = shared_.get(),
                           .shaderCache = shaderCache_.get(),
                           .textureCache = textureCache_.get(),
                           .shaderLibrary = library_.get()});
    return true;
}

std::vector<std::string> Rig::close() {
    // Covers a rig that was never opened.
    if (gpu.device == nullptr) return {};
    // Everything that holds GPU objects goes before the device; the queue's thread goes with the
    // harness, before what it draws with.
    harness.reset();
    // From here on, objects go in the reverse of the order open() made them, so none outlives what
    // it points to.
    shared_.reset();
    for (auto& uploader : queueUploaders_) uploader.reset();
    workloadWorker_.reset();
    textureCache_.reset();
    textureCopyWorker_.reset();
    textureDirectWorker_.reset();
    for (auto& uploader : uploaders_) uploader.reset();
    shaderCache_.reset();
    library_.reset();
    return gpu.close();
}

void Rig::setRenderToRAM(bool on) { harness->emulatorConfig.renderToRAM = on; }

void Rig::fillRDRAM(uint16_t value) {
    for (uint32_t i = 0; i < width * height; i++) harness->rdram.write16(image + 2 * i, value);
}

void Rig::runFrame(const std::vector<GBICommand>& commands) {
    // Each frame starts from the same target, scissor and cycle, so a list can begin with a fill.
    std::vector<GBICommand> list = {gbi::rdp::setColorImage(0, 2, width, image),
                                    gbi::rdp::setScissor(0, 0, 0, width * 4, height * 4),
                                    gbi::rdp::setOtherMode(fillCycle | noDither, 0)};
    list.insert(list.end(), commands.begin(), commands.end());
    // The full sync submits the frame, so it has to follow every draw.
    list.push_back(gbi::rdp::fullSync());
    list.push_back(gbi::f3dex2::endDisplayList());
    harness->run(0x1000, list);
}

std::vector<uint16_t> Rig::rdramImage() {
    std::vector<uint16_t> pixels(width * height);
    for (uint32_t i = 0; i < width * height; i++) pixels[i] = harness->rdram.read16(image + 2 * i);
    return pixels;
}

bool Rig::compileSpecialisedShaders() { return shaderCache_->compileQueued() == 0; }

uint32_t Rig::specialisedShaderCount() { return shaderCache_->compiledShaderCount(); }

// The workload thread reads the configuration under its lock while it makes each frame's.
void Rig::setScale(uint32_t scale) {
    const std::lock_guard lock(shared_->configurationMutex);
    shared_->userConfig.resolutionMultiplier = scale;
}

void Rig::waitForWorkloadThread() {
    WorkloadQueue& queue = harness->workloadQueue;
    // The queue's cursor has moved on past the submitted frame, so the last one is at the previous
    // position.
    queue.waitForWorkloadId(queue.workload(queue.previousCursor()).workloadId);
    queue.waitForThreadLock();
}

std::vector<uint32_t> Rig::drawnImage(uint32_t scale, uint32_t rows) { return drawnTexels(image, width, rows, scale); }

std::vector<uint32_t> Rig::drawnTexels(uint32_t address, uint32_t imageWidth, uint32_t rows, uint32_t scale,
                                       uint32_t siz) {
    // Waiting comes before locking, so the thread is not kept from the render targets while this
    // waits for it.
    waitForWorkloadThread();
    std::lock_guard lock(shared_->renderTargetMutex);
    RenderTarget& target = shared_->renderTargetManager.get({address, imageWidth, siz, renderTargetUsageColor});
    // A target that was never drawn, or is too small, gives an empty result, which expectPicture()
    // reports as a size mismatch. At scale 2 the full image needs 640 x 480.
    if (target.isEmpty() || target.width < imageWidth * scale || target.height < rows * scale) return {};
    return gpu.readTexels(target.getResolvedTexture(), imageWidth * scale, rows * scale);
}

}  // namespace Zorv::oracle
