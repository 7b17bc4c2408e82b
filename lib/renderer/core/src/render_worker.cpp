/*
 * Bundles a queue, one command list and a fence, and runs the list synchronously. A
 * RenderWorkerExecution opens the list when constructed; its destructor closes, submits and waits,
 * so the commands have finished when its scope ends.
 */
#include "zorv/render_worker.h"

namespace Zorv {

RenderWorker::RenderWorker(brell::RenderDevice* device, const std::string& name, brell::RenderCommandListType type)
    : device(device), name(name) {
    commandQueue = device->createCommandQueue(type);
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    // The fence and the list go before the queue the list was made on.
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
}

// Submits without semaphores; the fence is what wait() blocks on, so wait() belongs after this
// call.
void RenderWorker::execute() {
    const brell::RenderCommandList* lists[] = {commandList.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void RenderWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

RenderWorkerExecution::RenderWorkerExecution(RenderWorker* worker) : worker(worker) { worker->commandList->begin(); }

RenderWorkerExecution::~RenderWorkerExecution() {
    worker->commandList->end();
    worker->execute();
    worker->wait();
}

}  // namespace Zorv
