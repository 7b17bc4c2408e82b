#pragma once

// The inspector's side of the frame debugger (`Debugger`, whose settings the renderer state
// keeps): what its panel works with, the tint colours it writes into the draw calls, the labels
// it and the draw-call popup share, and the few rules worth naming on their own.
//
// Everything runs on the renderer state's thread inside an inspector frame. Files are never
// chosen inside the frame: the panel records a request in `DebuggerFiles`, which the game editor
// shows once the frame has ended and whose result the next panel draw applies.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorv/debugger.h"
#include "zorv/file_dialog.h"

namespace Zorv {

class Inspector;
class TextureCache;

// The texture cache as the debugger uses it; `TextureCacheAccess` (game editor) is the renderer's.
class DebuggerTextures {
public:
    // A texture's entry in the loaded packs' databases.
    struct Entry {
        std::string relativePath;
        uint32_t operation = 0;  // as stored: 0 preload, 1 stream, 2 stall, 3 auto
        uint32_t shift = 0;      // as stored: 0 none, 1 half, 2 auto
    };

    virtual ~DebuggerTextures() = default;
    virtual bool singleDirectory() = 0;
    // The configuration hash version of the loaded database.
    virtual uint32_t hashVersion() = 0;
    // The pack's own directory: the first replacement directory; empty without one.
    virtual std::filesystem::path packDirectory() = 0;
    // Searched from the last loaded pack to the first.
    virtual std::optional<Entry> findEntry(uint64_t hash) = 0;
    virtual void addReplacement(uint64_t hash, const std::string& relativePath, int32_t shift) = 0;
    virtual void setReplacementShift(uint64_t hash, uint32_t shift) = 0;
    virtual void setReplacementOperation(uint64_t hash, uint32_t operation) = 0;
    // The TMEM bytes of the texture of that hash, marking it used at that frame; none when the
    // cache does not hold it.
    virtual std::optional<std::vector<uint8_t>> tmemBytes(uint64_t hash, uint64_t submissionFrame) = 0;
};

std::unique_ptr<DebuggerTextures> makeDebuggerTextures(TextureCache& cache);

// The debugger's one file dialog between frames and what its path is for.
class DebuggerFiles {
public:
    // Asks for an image of the pack to replace the texture of `hash` with.
    void requestReplacement(uint64_t hash, int32_t shift);
    // Asks where to save `contents` ("BIN Files" for binary, else "HLSL").
    void requestSave(std::string contents, bool binary);
    // Shows a requested dialog; call after the frame, with no lock held.
    void startRequested() { dialog.startRequested(); }
    bool busy() const { return dialog.busy(); }

    // A closed dialog's path, applied: a replacement goes to `textures` (false when its path is
    // not relative to the pack, for the error popup), a save writes its file. True otherwise.
    bool applyResult(DebuggerTextures& textures);

private:
    enum class Purpose : uint32_t { Replace, Save };

    FileDialog::DeferredDialog dialog;
    uint64_t hash = 0;
    int32_t shift = 0;
    std::string contents;
    bool binary = false;
};

struct Debugger::Tools {
    DebuggerTextures* textures = nullptr;
    DebuggerFiles* files = nullptr;
    const Inspector* inspector = nullptr;  // F4; none: the key is not read
};

struct Debugger::ReplaceContext {
    DebuggerTextures* textures = nullptr;
    DebuggerFiles* files = nullptr;
    const char* directoryOnlyPopup = "Replace directory only";
    const char* outdatedPopup = "Replace outdated";
    const char* errorPopup = "Replace error";
    // The popups' ids in the panel's own scope, so that nested controls open the same popups.
    uint32_t directoryOnlyId = 0;
    uint32_t outdatedId = 0;
    uint32_t errorId = 0;
};

namespace DebuggerTint {

// Packed RGBA8, red in the top byte.
uint32_t hovered();
// By how many of a call's tiles sample natively.
uint32_t nativeSamplers(uint32_t tileCount, uint32_t nativeCount);
// The colour of a transform group: the default group (id all ones) takes its colour from the
// call's minimum model matrix, group 0 is grey.
uint32_t transformGroup(uint32_t groupId, uint32_t minWorldIndex);

}  // namespace DebuggerTint

// What the panel's controls do when pressed.
// A warning's line: selects what it names; loads and tiles select the last call whose range holds them.
void selectWarning(Debugger& debugger, const Workload& workload, const DrawWarning& warning);
// "Free Camera Enabled" turned on: from the last pair's first perspective projection, if any.
void turnFreeCameraOn(Debugger& debugger, const Workload& workload);
// "Dump TMEM": the save request for the bytes of the texture of that hash, none when the cache
// does not hold it.
void requestTMEMDump(Debugger::ReplaceContext& context, uint64_t hash, uint64_t submissionFrame);
// "Replace": the popup that says why it cannot, or the dialog request.
void requestTextureReplacement(Debugger::ReplaceContext& context, uint64_t hash, int32_t defaultShift);

std::string framebufferPairName(uint32_t pairIndex);
std::string projectionName(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);
// A line of the draw-call popup: "Framebuffers #0 - Perspective #2 - Call #15".
std::string drawCallLabel(const Workload& workload, const Debugger::CallIndices& call);

// The chosen file relative to the pack's directory, '/' separated; empty when it cannot be.
std::string replacementRelativePath(const std::filesystem::path& packDirectory, const std::filesystem::path& chosen);

// Rounded to the nearest integer, halves away from zero: a point in quarter pixels.
int32_t quarterPixels(float value);

}  // namespace Zorv
