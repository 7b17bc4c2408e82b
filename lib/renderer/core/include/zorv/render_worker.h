#pragma once

// What one renderer thread needs to submit GPU work of its own: a named queue of one type, one
// command list on it and one fence. A worker has no lock; one thread uses it at a time.

#include <memory>
#include <string>

#include "brell/render_interface.h"

namespace Zorv {

class RenderWorker {
public:
    RenderWorker(brell::RenderDevice* device, const std::string& name, brell::RenderCommandListType type);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Runs the ended command list and signals the fence.
    void execute();
    // Blocks until the GPU has signalled the fence.
    void wait();

    brell::RenderDevice* device;
    std::string name;
    std::unique_ptr<brell::RenderCommandQueue> commandQueue;
    std::unique_ptr<brell::RenderCommandList> commandList;
    std::unique_ptr<brell::RenderCommandFence> commandFence;
};

// One batch on a worker: begins its list when made; when it goes, ends the list, executes it and
// waits for the GPU, so what was recorded is done when the scope closes.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker* worker);
    // No exception may leave: a failure here ends the process.
    ~RenderWorkerExecution();
    RenderWorkerExecution(const RenderWorkerExecution&) = delete;
    RenderWorkerExecution& operator=(const RenderWorkerExecution&) = delete;

private:
    RenderWorker* worker;
};

}  // namespace Zorv
