/*
 * Ties the RSP and RDP models to RDRAM, the interrupt register and the renderer objects that
 * arrive through setup. The constructor needs only the emulated side; setup must run before
 * anything that reads the shared pointers, such as currentWorkload or the multisampling functions.
 * The display list stack holds the cursors of the calling lists, pushed on a call and popped on a
 * return. An S2D command is bracketed by a begin and an end that both submit the pending draw
 * call, so that its draw call count covers that command alone.
 */
#include "zorv/state.h"

#include <atomic>
#include <unordered_set>

#include "brell/render_interface.h"
#include "zorv/display_list_processor.h"
#include "zorv/framebuffer_renderer.h"
#include "zorv/library_framebuffer_passes.h"
#include "zorv/present_queue.h"
#include "zorv/raster_shader.h"
#include "zorv/rdp.h"
#include "zorv/renderer_settings.h"
#include "zorv/rsp.h"
#include "zorv/shader_library.h"
#include "zorv/texture_cache.h"
#include "zorv/user_configuration.h"
#include "zorv/workload_queue.h"

namespace Zorv {

State::State(uint8_t* rdram, uint32_t* miIntr, CheckInterrupts checkInterrupts, uint64_t rdramSize)
    : rdram(rdram, rdramSize),
      miIntr(miIntr),
      checkInterrupts(checkInterrupts),
      rsp(std::make_unique<RSP>(this)),
      rdp(std::make_unique<RDP>(this)) {
    rsp->reset();
    rdp->reset();
    drawCall = {};
    // The first draw call takes everything from the RSP and RDP.
    drawAttributes.setAll();
}

State::~State() = default;

void State::setup(const StateShared& stateShared) {
    shared = stateShared;
    // Without a separate upload queue, uploads go to the texture cache.
    if (shared.textureUploads == nullptr) shared.textureUploads = shared.textureCache;
    rspProcessor = std::make_unique<RSPProcessor>(shared.device);
    framebufferRenderer = std::make_unique<FramebufferRenderer>(shared.framebufferGraphicsWorker, false,
                                                                shared.shaderLibrary);
    renderTargetPairCache = std::make_unique<RenderTargetPairCache>(shared.device);
    libraryFramebufferPasses =
        std::make_unique<LibraryFramebufferPasses>(*shared.shaderLibrary, paletteLookup(shared.textureCache));
    // A non-owning pointer, valid while libraryFramebufferPasses keeps this object. A repeated
    // setup replaces the object and so must set the pointer again.
    framebufferPasses = libraryFramebufferPasses.get();
    applyMultisampling();
}

// What was built for the old sample count is dropped first, and only then is the new count
// applied.
void State::updateMultisampling() {
    if (renderTargetPairCache != nullptr) renderTargetPairCache->clear();
    renderTargetManager.destroyAll();
    // Remade on demand with the new sample count.
    fallbackRenderTarget.reset();
    if (framebufferRenderer != nullptr) framebufferRenderer->releaseDummyTextures();
    applyMultisampling();
}

void State::applyMultisampling() {
    const bool sampleLocations = shared.device->getCapabilities().sampleLocations;
    renderTargetManager.setMultisampling(
        RasterShader::makeMultisampling(shared.userConfig->msaaSampleCount(), sampleLocations));
    renderTargetManager.setHighPrecisionColor(shared.shaderLibrary->usesHDR);
    // The index is the base-2 logarithm of the count, so 8 samples give 3. Another count leaves
    // the index as it was.
    switch (renderTargetManager.multisampling().sampleCount) {
        case 1:
            sampleCountIndex = 0;
            break;
        case 2:
            sampleCountIndex = 1;
            break;
        case 4:
            sampleCountIndex = 2;
            break;
        case 8:
            sampleCountIndex = 3;
            break;
        default:
            break;
    }
}

// The bit is set before the callback, so a check made there already finds it pending.
void State::raiseDPInterrupt() {
    // The runtime's threads read and clear the register too.
    std::atomic_ref(*miIntr).fetch_or(miInterruptDP);
    checkInterrupts();
}

void State::raiseSPInterrupt() {
    std::atomic_ref(*miIntr).fetch_or(miInterruptSP);
    checkInterrupts();
}

Workload& State::currentWorkload() { return shared.workloadQueue->currentWorkload(); }

// On a full stack nothing is pushed: the null cursor ends the list, and the flag tells this apart
// from a normal end.
bool State::pushDisplayList(DisplayListCommand*& cursor) {
    if (displayListDepth == displayListStackDepth) {
        displayListNestingExceeded = true;
        cursor = nullptr;
        return false;
    }
    displayListStack[displayListDepth++] = cursor;
    return true;
}

// Null at the outermost level, where there is no caller to return to.
DisplayListCommand* State::popDisplayList() {
    return displayListDepth > 0 ? displayListStack[--displayListDepth] : nullptr;
}

// Address 0x2000 leaves the cursor at offset 0x1FF8. Address 0 gives a value below the base, which
// integer arithmetic can form and pointer arithmetic may not.
void State::jumpTo(DisplayListCommand*& cursor, uint32_t address) const {
    // One command before the target, in addresses: the loop steps onto it and checks it.
    cursor = reinterpret_cast<DisplayListCommand*>(reinterpret_cast<uintptr_t>(rdram.base()) + address -
                                                   sizeof(DisplayListCommand));
}

void State::setExtendedOpcode(uint8_t opcode) { shared.displayListProcessor->extendedOpcode = opcode; }

void State::clearExtendedOpcode() { shared.displayListProcessor->extendedOpcode = 0; }

// Both values are signed with two fraction bits: 0xFFFC is read as -4 and becomes -1.0.
void State::setInterpolationWrap(uint16_t s, uint16_t t) {
    interpolationWrap = {static_cast<int16_t>(s) / 4.0f, static_cast<int16_t>(t) / 4.0f, {}};
}

// A repeated key continues the open command. Otherwise the pending draw call belongs to what came
// before, so it is submitted before the count restarts.
void State::beginS2DCommand(uint64_t key) {
    if (key == s2dCommand.key) return;
    submitDrawCall();
    s2dCommand.drawCallCount = 0;
    s2dCommand.key = key;
}

// Key 0 means that no command is open. The last draw call is submitted before the count is tested,
// and a command that drew nothing leaves no record.
void State::endS2DCommand() {
    if (s2dCommand.key == 0) return;
    submitDrawCall();
    if (s2dCommand.drawCallCount > 0) currentWorkload().s2dCommands.push_back(s2dCommand);
    s2dCommand.key = 0;
}

}  // namespace Zorv
