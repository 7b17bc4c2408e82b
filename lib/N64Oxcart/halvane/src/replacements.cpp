/*
 * Adapts the game's calling convention to the halvane runtime: a wrapper reads its arguments from
 * the register context and the game's stack, calls the C++ function, and writes a result back into
 * v0, or into v0 and v1 for 64-bit values. The helpers at the top hold that register layout in one
 * place, so a wrapper mostly shows which argument goes where. replacement_table hands out the list
 * that pairs game code addresses with the wrappers. The wrappers here keep no state of their own.
 * Some calls can switch game threads or end the calling one, so a wrapper may return late or be
 * left by an exception.
 */
#include "halvane/replacements.h"

#include <array>

#include "halvane/audio.h"
#include "halvane/callbacks.h"
#include "halvane/controller_pak.h"
#include "halvane/controllers.h"
#include "halvane/eeprom.h"
#include "halvane/events.h"
#include "halvane/message_queues.h"
#include "halvane/threads.h"
#include "halvane/time.h"
#include "vantor/console_math.h"
#include "vantor/pi.h"
#include "vantor/rdram.h"
#include "vantor/save.h"

namespace {

using vantor::RegisterContext;

// Arguments are cut to their low 32 bits, which drops the sign extension a 64-bit register
// carries: 0xFFFFFFFF80001000 becomes the address 0x80001000.
std::uint32_t a0(const RegisterContext* ctx) { return static_cast<std::uint32_t>(ctx->r4); }
std::uint32_t a1(const RegisterContext* ctx) { return static_cast<std::uint32_t>(ctx->r5); }
std::uint32_t a2(const RegisterContext* ctx) { return static_cast<std::uint32_t>(ctx->r6); }
std::uint32_t a3(const RegisterContext* ctx) { return static_cast<std::uint32_t>(ctx->r7); }
// The n-th stack argument word (the fifth argument is 0).
std::uint32_t stack_argument(const std::uint8_t* rdram, const RegisterContext* ctx, std::uint32_t n) {
    // The first 16 bytes above the stack pointer are the home area of the four register arguments,
    // so n = 0 reads sp + 0x10 and n = 1 reads sp + 0x14. This relies on r29 still holding the
    // caller's value on entry.
    return vantor::read_u32(rdram, static_cast<std::uint32_t>(ctx->r29) + 0x10 + 4 * n);
}
// The high word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
std::uint64_t join64(std::uint32_t high, std::uint32_t low) { return std::uint64_t{high} << 32 | low; }

// MIPS keeps 32-bit results sign-extended in 64-bit registers, so 0xFFFFFFFF (-1) fills the whole
// register and a 64-bit compare in game code sees -1.
void set_v0(RegisterContext* ctx, std::uint32_t value) { ctx->r2 = vantor::sign_extend32(value); }
// Leaves the upper half zero, so 0x80000000 stays a positive 64-bit number here, where set_v0
// would make it negative.
void set_v0_zero_extended(RegisterContext* ctx, std::uint32_t value) { ctx->r2 = value; }
// v0 holds the high word sign-extended, v1 the low word sign-extended.
void set_v0_v1(RegisterContext* ctx, std::uint64_t value) {
    // The signed shift copies the sign bit downwards. For 0x0000000180000000, v0 becomes 1 and v1
    // becomes 0xFFFFFFFF80000000; join64 on the two low words gives the value back.
    ctx->r2 = static_cast<std::int64_t>(value) >> 32;
    ctx->r3 = vantor::sign_extend32(static_cast<std::uint32_t>(value));
}

// The first 64-bit operand lies in a0 and a1 and the second in a2 and a3, high word first in both
// pairs.
std::uint64_t x64(const RegisterContext* ctx) { return join64(a0(ctx), a1(ctx)); }
std::uint64_t y64(const RegisterContext* ctx) { return join64(a2(ctx), a3(ctx)); }

}  // namespace

// The fifth and sixth arguments, the stack top and the priority, no longer fit in registers and
// come from the stack. create_thread waits until the new host thread is set up, but the game
// thread stays parked until it is started.
void osThreadCreate_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    halvane::create_thread(rdram, a0(ctx), static_cast<std::int32_t>(a1(ctx)), a2(ctx), a3(ctx),
                           stack_argument(rdram, ctx, 0), static_cast<std::int32_t>(stack_argument(rdram, ctx, 1)));
}

// The started thread runs before this call returns if its priority is higher than the caller's.
void osThreadStart_vantor(std::uint8_t* rdram, RegisterContext* ctx) { halvane::start_thread(rdram, a0(ctx)); }

// For 0 or the calling thread, destroy_thread throws thread_terminated, which must pass through
// this wrapper uncaught to unwind the game's call stack. Destroying another thread returns
// normally.
void osThreadDestroy_vantor(std::uint8_t* rdram, RegisterContext* ctx) { halvane::destroy_thread(rdram, a0(ctx)); }

// Thread 0 stands for the running one. Lowering its priority, or raising another thread's, can
// switch threads before the call returns.
void osThreadPrioritySet_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    halvane::set_thread_priority(rdram, a0(ctx), static_cast<std::int32_t>(a1(ctx)));
}

void osThreadPriorityGet_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(halvane::get_thread_priority(rdram, a0(ctx))));
}

void osMessageQueueCreate_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    halvane::GameMessageQueue{rdram, a0(ctx)}.initialize(a1(ctx), static_cast<std::int32_t>(a2(ctx)));
}

// a1 may be 0 to discard the message, and only a2 equal to 1 blocks. The result is 0 for a message
// taken and -1 for an empty queue, the latter filling v0 with ones.
void osMessageReceive_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(
                    halvane::receive_message(rdram, a0(ctx), a1(ctx), static_cast<std::int32_t>(a2(ctx)))));
}

void osMessageSend_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(
                    halvane::send_message(rdram, a0(ctx), a1(ctx), static_cast<std::int32_t>(a2(ctx)))));
}

// Differs from a send only in placing the message at the front of the ring, so it is received
// next.
void osMessageJam_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(
                    halvane::jam_message(rdram, a0(ctx), a1(ctx), static_cast<std::int32_t>(a2(ctx)))));
}

void osEventMessageSet_vantor(std::uint8_t*, RegisterContext* ctx) {
    halvane::set_event_message(a0(ctx), a1(ctx), a2(ctx));
}

void osViEventSet_vantor(std::uint8_t*, RegisterContext* ctx) {
    halvane::vi_set_event(a0(ctx), a1(ctx), static_cast<std::int32_t>(a2(ctx)));
}

void osViModeSet_vantor(std::uint8_t* rdram, RegisterContext* ctx) { halvane::vi_set_mode(rdram, a0(ctx)); }

void osViFeaturesSet_vantor(std::uint8_t*, RegisterContext* ctx) { halvane::vi_set_features(a0(ctx)); }

void osViBlackSet_vantor(std::uint8_t*, RegisterContext* ctx) { halvane::vi_set_black(a0(ctx)); }

void osViFramebufferSwap_vantor(std::uint8_t*, RegisterContext* ctx) { halvane::vi_swap_buffer(a0(ctx)); }

void osViCurrentFramebufferGet_vantor(std::uint8_t*, RegisterContext* ctx) {
    set_v0(ctx, halvane::vi_get_current_framebuffer());
}

void osViNextFramebufferGet_vantor(std::uint8_t*, RegisterContext* ctx) {
    set_v0(ctx, halvane::vi_get_next_framebuffer());
}

void osSpTaskSubmit_vantor(std::uint8_t* rdram, RegisterContext* ctx) { halvane::submit_rsp_task(rdram, a0(ctx)); }

// The counter is cut to its low 32 bits and wraps; differences between two readings stay right in
// unsigned 32-bit arithmetic.
void osCountGet_vantor(std::uint8_t*, RegisterContext* ctx) {
    set_v0_zero_extended(ctx, static_cast<std::uint32_t>(halvane::get_count()));
}

void osTimeGet_vantor(std::uint8_t*, RegisterContext* ctx) { set_v0_v1(ctx, halvane::get_time()); }

// A 64-bit argument starts at an even register, so the countdown takes a2 and a3 and a1 is
// skipped. The interval fills stack words 0 and 1, which leaves words 2 and 3 for the last two
// arguments. Reading the countdown from a1 would shift every later argument by one word.
void osTimerSet_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    const std::uint64_t countdown = join64(a2(ctx), a3(ctx));
    const std::uint64_t interval = join64(stack_argument(rdram, ctx, 0), stack_argument(rdram, ctx, 1));
    set_v0(ctx,
           static_cast<std::uint32_t>(halvane::set_timer(
               rdram, a0(ctx), countdown, interval, stack_argument(rdram, ctx, 2), stack_argument(rdram, ctx, 3))));
}

void osAddressToPhysical_vantor(std::uint8_t*, RegisterContext* ctx) {
    set_v0_zero_extended(ctx, halvane::virtual_to_physical(a0(ctx)));
}

// Division by zero and MIN / -1 give the console's non-trapping results.
void divide_u64_vantor(std::uint8_t*, RegisterContext* ctx) { set_v0_v1(ctx, vantor::div_u64(x64(ctx), y64(ctx))); }

// The casts reinterpret the joined bits as signed. For -6 / 2 the operands arrive as 0xFFFFFFFF,
// 0xFFFFFFFA and 0, 2; the quotient -3 returns as all ones in v0 and 0xFFFFFFFFFFFFFFFD in v1.
void divide_s64_vantor(std::uint8_t*, RegisterContext* ctx) {
    const auto quotient = vantor::div_s64(static_cast<std::int64_t>(x64(ctx)), static_cast<std::int64_t>(y64(ctx)));
    set_v0_v1(ctx, static_cast<std::uint64_t>(quotient));
}

void remainder_u64_vantor(std::uint8_t*, RegisterContext* ctx) { set_v0_v1(ctx, vantor::rem_u64(x64(ctx), y64(ctx))); }

// One unsigned multiplication serves signed operands too, since the low 64 bits of the product are
// the same. Overflow wraps without being undefined.
void multiply_64_vantor(std::uint8_t*, RegisterContext* ctx) { set_v0_v1(ctx, x64(ctx) * y64(ctx)); }

// Reports the requested frequency back as the one in effect, whatever the host's audio output
// uses.
void osAudioFrequencySet_vantor(std::uint8_t*, RegisterContext* ctx) {
    halvane::set_audio_frequency(a0(ctx));
    set_v0_zero_extended(ctx, a0(ctx));
}

// The game is told 0 regardless of what happens to the buffer on the host side.
void osAudioBufferQueue_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    halvane::queue_audio_buffer(rdram, a0(ctx), a1(ctx));
    set_v0(ctx, 0);
}

void osAudioRemainingGet_vantor(std::uint8_t*, RegisterContext* ctx) {
    set_v0_zero_extended(ctx, halvane::get_remaining_audio_bytes());
}

void osControllerInit_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    // The callee fills a host byte, while a1 is a game address, so the result is copied into game
    // memory afterwards. Starting from 0 means no port is reported unless the callee sets one.
    std::uint8_t pattern = 0;
    halvane::init_controller_ports(rdram, a0(ctx), &pattern, a2(ctx));
    vantor::write_u8(rdram, a1(ctx), pattern);
    set_v0(ctx, 0);
}

void osControllerReadStart_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(halvane::start_controller_read(rdram, a0(ctx))));
}

void osControllerReadGet_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    std::array<halvane::ControllerInput, halvane::controller_port_count> inputs;
    halvane::get_controller_input(inputs);
    for (std::uint32_t port = 0; port < inputs.size(); ++port) {
        const halvane::ControllerInput& input = inputs[port];
        // A port without input keeps its pad record, error byte included.
        if (input.error != 0) {
            continue;
        }
        // Pad records lie one after another from a0, so port 2 starts two record sizes in. The
        // array at a0 must have room for controller_port_count records.
        halvane::GameControllerPad pad{rdram, a0(ctx) + halvane::game_controller_pad_size * port};
        pad.set_buttons(input.buttons);
        pad.set_stick_x(input.stick_x);
        pad.set_stick_y(input.stick_y);
        // Clears an error left by an earlier read, since this port has input again.
        pad.set_error(0);
    }
}

void osRumbleInit_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(
                    halvane::bind_rumble_port(rdram, a0(ctx), a1(ctx), static_cast<std::int32_t>(a2(ctx)))));
}

void osRumbleStart_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(halvane::start_port_rumble(rdram, a0(ctx))));
}

void osRumbleStop_vantor(std::uint8_t* rdram, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(halvane::stop_port_rumble(rdram, a0(ctx))));
}

void osEepromDetect_vantor(std::uint8_t*, RegisterContext* ctx) {
    set_v0(ctx, static_cast<std::uint32_t>(halvane::eeprom_kind_of_save_type(vantor::get_save_type())));
}

// Leaves v0 as it was, so it suits only routines whose result the caller ignores;
// osReturnZero_vantor covers callers that expect a 0.
void osNoOperation_vantor(std::uint8_t*, RegisterContext*) {}

void osReturnZero_vantor(std::uint8_t*, RegisterContext* ctx) { set_v0(ctx, 0); }

namespace halvane {

// Types 1 and 2 map to kinds 1 and 2, type 5 also to 2, and types 3 and 4 to 0. Numbers outside 1
// to 5 give 0 without touching the array, so a new save type needs both a table entry and a wider
// range check.
std::int32_t eeprom_kind_of_save_type(int save_type) {
    constexpr std::int32_t kinds[] = {0, 1, 2, 0, 0, 2};
    return save_type >= 1 && save_type <= 5 ? kinds[save_type] : 0;
}

namespace {

// An entry holds the routine's address in the game, the wrapper that replaces it and the wrapper's
// name. Addresses are unique but not sorted, so a binary search would not work on this list. Names
// repeat, because one wrapper such as osNoOperation_vantor stands in for several routines; the
// name cannot serve as a key. The name must be kept equal to the function beside it by hand.
constexpr Replacement replacements[] = {
    {0x800482B0, osThreadCreate_vantor, "osThreadCreate_vantor"},
    {0x80048400, osThreadStart_vantor, "osThreadStart_vantor"},
    {0x8005AB40, osThreadDestroy_vantor, "osThreadDestroy_vantor"},
    {0x800522C0, osThreadPrioritySet_vantor, "osThreadPrioritySet_vantor"},
    {0x800522A0, osThreadPriorityGet_vantor, "osThreadPriorityGet_vantor"},
    {0x800486E0, osMessageQueueCreate_vantor, "osMessageQueueCreate_vantor"},
    {0x80048710, osMessageReceive_vantor, "osMessageReceive_vantor"},
    {0x80048850, osMessageSend_vantor, "osMessageSend_vantor"},
    {0x80056F50, osMessageJam_vantor, "osMessageJam_vantor"},
    {0x8004BA10, osEventMessageSet_vantor, "osEventMessageSet_vantor"},
    {0x8004B9A0, osViEventSet_vantor, "osViEventSet_vantor"},
    {0x8004B8C0, osViModeSet_vantor, "osViModeSet_vantor"},
    {0x8004C5D0, osViFeaturesSet_vantor, "osViFeaturesSet_vantor"},
    {0x8004B930, osViBlackSet_vantor, "osViBlackSet_vantor"},
    {0x8004BEE0, osViFramebufferSwap_vantor, "osViFramebufferSwap_vantor"},
    {0x8004BF30, osViCurrentFramebufferGet_vantor, "osViCurrentFramebufferGet_vantor"},
    {0x8004BF70, osViNextFramebufferGet_vantor, "osViNextFramebufferGet_vantor"},
    {0x8004BE9C, osSpTaskSubmit_vantor, "osSpTaskSubmit_vantor"},
    {0x80052B40, osCountGet_vantor, "osCountGet_vantor"},
    {0x800489E0, osTimeGet_vantor, "osTimeGet_vantor"},
    {0x80054160, osTimerSet_vantor, "osTimerSet_vantor"},
    {0x8004C830, osAddressToPhysical_vantor, "osAddressToPhysical_vantor"},
    {0x80048AD8, divide_u64_vantor, "divide_u64_vantor"},
    {0x80048B7C, divide_s64_vantor, "divide_s64_vantor"},
    {0x80048A9C, remainder_u64_vantor, "remainder_u64_vantor"},
    {0x80048BD8, multiply_64_vantor, "multiply_64_vantor"},
    {0x80050A90, osAudioFrequencySet_vantor, "osAudioFrequencySet_vantor"},
    {0x80050CB0, osAudioBufferQueue_vantor, "osAudioBufferQueue_vantor"},
    {0x80050D60, osAudioRemainingGet_vantor, "osAudioRemainingGet_vantor"},
    {0x8004C210, osControllerInit_vantor, "osControllerInit_vantor"},
    {0x8004BFB0, osControllerReadStart_vantor, "osControllerReadStart_vantor"},
    {0x8004C074, osControllerReadGet_vantor, "osControllerReadGet_vantor"},
    {0x8004B2D0, osRumbleInit_vantor, "osRumbleInit_vantor"},
    {0x8004AFE8, osRumbleStart_vantor, "osRumbleStart_vantor"},
    {0x8004AE80, osRumbleStop_vantor, "osRumbleStop_vantor"},
    {0x800490E0, osEepromDetect_vantor, "osEepromDetect_vantor"},
    {0x80054300, osEepromWrite_vantor, "osEepromWrite_vantor"},
    {0x80049180, osEepromLongWrite_vantor, "osEepromLongWrite_vantor"},
    {0x80053C10, osEepromRead_vantor, "osEepromRead_vantor"},
    {0x80048FB0, osEepromLongRead_vantor, "osEepromLongRead_vantor"},
    {0x80050190, osPfsInitPak_vantor, "osPfsInitPak_vantor"},
    {0x80049210, osPfsFreeBlocks_vantor, "osPfsFreeBlocks_vantor"},
    {0x80049DB0, osPfsFindFile_vantor, "osPfsFindFile_vantor"},
    {0x80049F70, osPfsAllocateFile_vantor, "osPfsAllocateFile_vantor"},
    {0x800497A0, osPfsDeleteFile_vantor, "osPfsDeleteFile_vantor"},
    {0x8004A81C, osPfsReadWriteFile_vantor, "osPfsReadWriteFile_vantor"},
    {0x800494B0, osPfsFileState_vantor, "osPfsFileState_vantor"},
    {0x80050080, osPiDmaStart_vantor, "osPiDmaStart_vantor"},
    {0x80051FF0, osCartRomInit_vantor, "osCartRomInit_vantor"},
    {0x80048020, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x80048550, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x80048DB0, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x80048E30, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x8004B4A0, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x8004B800, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x8004BA80, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x8004BB20, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x8004BB50, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x8004BD0C, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x80051E30, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x80051F70, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x80051F90, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x80056870, osNoOperation_vantor, "osNoOperation_vantor"},
    {0x8004BB70, osReturnZero_vantor, "osReturnZero_vantor"},
    {0x80051470, osReturnZero_vantor, "osReturnZero_vantor"},
};

}  // namespace

// The span points into a constant array with static lifetime, so callers may keep it for the whole
// run.
std::span<const Replacement> replacement_table() { return replacements; }

}  // namespace halvane
