#include "host_abi.h"

#include <array>
#include <cstring>
#include <iterator>

namespace N64Vantor::host_abi {

namespace {

#if defined(_WIN64)
const x86::Gp saved_registers[] = {S0, S1, S2, S3, S4, x86::rbp, x86::rsi, x86::rdi};
#else
const x86::Gp saved_registers[] = {S0, S1, S2, S3, S4, x86::rbp};
#endif
// With the return address, the pushes leave the stack 16-byte aligned or 8 short of it.
constexpr int alignment_pad = static_cast<int>((8 + 8 * std::size(saved_registers)) % 16);
// A spare register for breaking a cycle of argument moves.
const x86::Gp cycle_breaker = x86::r10;

}  // namespace

void move_arguments(x86::Assembler& a, std::initializer_list<x86::Gp> sources) {
    struct Move {
        x86::Gp from;
        x86::Gp to;
    };
    std::array<Move, 4> pending{};
    std::size_t count = 0;
    std::size_t position = 0;
    for (const x86::Gp& source : sources) {
        if (source.id() != arguments[position].id()) {
            pending[count++] = {source, arguments[position]};
        }
        ++position;
    }
    while (count > 0) {
        // A move whose destination no other pending move still reads can go now.
        std::size_t ready = count;
        for (std::size_t i = 0; i < count && ready == count; ++i) {
            bool read_later = false;
            for (std::size_t j = 0; j < count; ++j) {
                read_later |= j != i && pending[j].from.id() == pending[i].to.id();
            }
            if (!read_later) {
                ready = i;
            }
        }
        if (ready == count) {
            // Every destination is still read: park one source aside.
            a.mov(cycle_breaker, pending[0].from);
            pending[0].from = cycle_breaker;
            continue;
        }
        a.mov(pending[ready].to, pending[ready].from);
        pending[ready] = pending[--count];
    }
}

void call_absolute(x86::Assembler& a, const void* target) {
    a.mov(x86::r11, asmjit::imm(target));
    a.call(x86::r11);
}

std::uint64_t call_patchable(x86::Assembler& a, std::uint64_t placeholder) {
    // mov r11, imm64 written out, so the target is always a full 8-byte immediate; call r11.
    std::array<std::uint8_t, 13> bytes = {0x49, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0, 0x41, 0xFF, 0xD3};
    std::memcpy(bytes.data() + 2, &placeholder, sizeof placeholder);
    const std::uint64_t target_offset = a.offset() + 2;
    a.embed(bytes.data(), bytes.size());
    return target_offset;
}

void enter_generated_function(x86::Assembler& a) {
    for (const x86::Gp& reg : saved_registers) {
        a.push(reg);
    }
    if (alignment_pad + shadow_space != 0) {
        a.sub(x86::rsp, alignment_pad + shadow_space);
    }
    a.mov(S0, arguments[0]);
    a.mov(S1, arguments[1]);
    a.sub(S0, asmjit::imm(-0x80000000LL));
}

void leave_generated_function(x86::Assembler& a) {
    if (alignment_pad + shadow_space != 0) {
        a.add(x86::rsp, alignment_pad + shadow_space);
    }
    for (auto reg = std::rbegin(saved_registers); reg != std::rend(saved_registers); ++reg) {
        a.pop(*reg);
    }
    a.ret();
}

}  // namespace N64Vantor::host_abi
