#pragma once

// The live generator's assembler, shared by the files that emit its operations.

#include <asmjit/x86.h>

#include "N64Vantor/live_generator.h"
#include "register_cache.h"

namespace N64Vantor {

// The assembler with its code buffer; any assembler error fails the whole generation.
struct AssemblerBase : asmjit::ErrorHandler {
    asmjit::CodeHolder code;
    bool error = false;

    AssemblerBase() {
        code.init(asmjit::Environment::host());
        code.setErrorHandler(this);
    }
    void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { error = true; }
};

struct LiveGenerator::Assembler : AssemblerBase {
    asmjit::x86::Assembler a{&code};
    RegisterCache cache;
};

}  // namespace N64Vantor
