#pragma once

// The host calling convention as generated code meets it: where arguments go, what a callee
// may clobber, and the frame of a generated function. The System V form is the one built here;
// a Win64 build fills in its own registers and shadow space.

#include <asmjit/x86.h>

#include <cstdint>
#include <initializer_list>

namespace N64Vantor::host_abi {

namespace x86 = asmjit::x86;

// Generated code's fixed registers. The saved ones are callee-saved on System V and Win64 alike.
inline const x86::Gp S0 = x86::rbx;  // RDRAM base + 0x80000000
inline const x86::Gp S1 = x86::r12;  // RegisterContext
inline const x86::Gp S2 = x86::r13;  // float condition
inline const x86::Gp S3 = x86::r14;  // HI
inline const x86::Gp S4 = x86::r15;  // LO
// Scratch registers within one operation: rax and rdx pair for multiply and divide, rcx is
// left free for shift counts, r10 and r11 belong to this layer.
inline const x86::Gp R0 = x86::rax;
inline const x86::Gp R1 = x86::rdx;
inline const x86::Gp R2 = x86::r8;
inline const x86::Gp R3 = x86::r9;
inline const x86::Xmm F0 = x86::xmm0;
// Copies of console registers along straight-line code (register_cache.h). No operation uses them
// as scratch; on System V rsi and rdi carry arguments, so a call sequence forgets the copies first.
inline const x86::Gp cached[] = {x86::rbp, x86::rsi, x86::rdi};

#if defined(_WIN64)
inline const x86::Gp arguments[] = {x86::rcx, x86::rdx, x86::r8, x86::r9};
inline constexpr int shadow_space = 32;
#else
inline const x86::Gp arguments[] = {x86::rdi, x86::rsi, x86::rdx, x86::rcx};
inline constexpr int shadow_space = 0;
#endif

// Moves each source into the argument register of its position, in whatever order (or through
// a spare register) keeps every source intact until it is moved.
void move_arguments(x86::Assembler& a, std::initializer_list<x86::Gp> sources);

// The host address of console address 0 less 0x80000000: the RDRAM base that callees take.
inline x86::Mem rdram_base() { return x86::ptr(S0, static_cast<std::int32_t>(-0x80000000LL)); }

// The first two arguments of every callee of generated code: the RDRAM base and the context.
inline void pass_rdram_and_context(x86::Assembler& a) {
    a.lea(arguments[0], rdram_base());
    a.mov(arguments[1], S1);
}

// An indirect call of an absolute address.
void call_absolute(x86::Assembler& a, const void* target);

// A call whose 64-bit target can be rewritten later; returns the offset of that target in the
// section, which starts as `placeholder`.
std::uint64_t call_patchable(x86::Assembler& a, std::uint64_t placeholder);

// Saves S0-S4 and the callee-saved ones of the cache registers, takes the two arguments into S0
// and S1, and leaves the stack aligned for calls.
void enter_generated_function(x86::Assembler& a);
void leave_generated_function(x86::Assembler& a);

}  // namespace N64Vantor::host_abi
