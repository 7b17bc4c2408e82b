// The game's audio microcode as a host function: the command loop fetches the task's command list
// in chunks, and each command's top byte picks, through the handler table that arrives with the
// microcode's data, the instruction address of its handler. The program knows no opcodes.

#include "rsp/n_aspMain.h"

#include <cstdio>

#include "adpcm_resample.h"
#include "buffer_commands.h"
#include "machine.h"
#include "mixer_commands.h"

namespace rsp {

namespace {

// Where the loop goes next when it is not at an instruction address: fetching the next command.
constexpr std::uint32_t fetch_next = 0x2000;

// Keeps the low 12 bits and sets 0x1000, so 0x0123 and 0x1123 both give 0x1123. Each result lies
// in 0x1000-0x1FFF, which is why fetch_next at 0x2000 can never be mistaken for a jump target.
RSP_INLINE std::uint32_t instruction_address(std::uint32_t target) { return (target & 0xFFF) | 0x1000; }

// Loads the next chunk of the list (at most 40 commands) into the command buffer.
RSP_INLINE void load_chunk(Machine& m) {
    // Signed, so a length with its top bit set counts as negative: it passes the size limit below,
    // starts no copy, and the loop then sees an empty list.
    const auto remaining = static_cast<std::int32_t>(m.unfetched());
    const std::int32_t length = remaining > static_cast<std::int32_t>(command_buffer_bytes)
                                    ? static_cast<std::int32_t>(command_buffer_bytes)
                                    : remaining;
    if (length > 0) {
        // The cursor is not moved here. The fetch step advances it by 8 per command, so once a
        // chunk is used up it already points at the next one: a list of 400 bytes loads 320, then
        // 80.
        dma_to_dmem(m.rdram, m.list_cursor(), mem::command_buffer, static_cast<std::uint32_t>(length));
    }
    // Stored even when zero or negative, because the loop decides on this value whether a command
    // is left.
    m.buffered() = static_cast<std::uint32_t>(length);
}

[[gnu::noinline, gnu::cold]] void report_unhandled_jump(std::uint32_t target, int line, const std::uint32_t (&r)[32]) {
    std::printf("Unhandled jump target 0x%04X in microcode n_aspMain, coming from [%s:%d]\n", target, "rsp/n_aspMain",
                line);
    std::printf(
        "Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X r7  = %08X\n"
        "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X r15 = %08X\n"
        "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X r23 = %08X\n"
        "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X r31 = %08X\n",
        r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15], r[16],
        r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25], r[26], r[27], r[28], r[29], r[30], r[31]);
    // Pushes the report out at once, so it is not lost in the buffer if the process ends soon
    // after.
    std::fflush(stdout);
}

}  // namespace

// Runs one task to its end and returns why it stopped. The list's address and length must be in
// DMEM before the call. Settings that commands leave in DMEM last into the next call, whereas the
// Machine is built anew each time.
[[gnu::noipa]] std::int32_t n_aspMain(std::uint8_t* rdram, std::uint32_t /*ucode_address*/) {
    Machine m{rdram, {}};
    m.r[23] = mem::staging;
    m.r[24] = var::in;
    m.list_cursor() = dmem_read_u32(mem::list_address);
    m.unfetched() = dmem_read_u32(mem::list_length);

    load_chunk(m);
    // Recorded by hand for the first load, so that the one-time setup at after_first_chunk runs
    // before any command; later loads return to command_loop instead.
    m.return_point() = at::after_first_chunk;
    std::uint32_t pc = at::chunk_loaded;
    int jump_line = 0;  // source line of the last indirect jump, for the failure report

    for (;;) {
        switch (pc) {
            case at::chunk_loaded:
                // The chunk load returns to the loop point its caller recorded.
                jump_line = __LINE__;
                pc = instruction_address(m.return_point());
                break;
            case at::after_first_chunk:
                // Clears a single word, the base of segment 0. The bases of the other segments
                // keep what DMEM held before the task.
                dmem_write_u32(mem::segments, 0);
                pc = at::command_loop;
                break;
            case at::command_loop:
                // Every chunk is loaded at the start of the buffer, so the read position has to go
                // back there after each load.
                m.command() = mem::command_buffer;
                pc = fetch_next;
                break;

            case fetch_next: {
                // The signed test also ends a chunk whose length is no multiple of 8: 12 bytes
                // count down to 4, then to -4, and stop there instead of wrapping round.
                if (static_cast<std::int32_t>(m.buffered()) <= 0) {
                    if (static_cast<std::int32_t>(m.unfetched()) <= 0) {
                        // Reached only when both the buffer and the list are used up. An empty
                        // list gets here without running a handler.
                        return vantor::rsp::exit_reason_done;
                    }
                    load_chunk(m);
                    m.return_point() = at::command_loop;
                    pc = at::chunk_loaded;
                    break;
                }
                m.w0() = dmem_read_u32(m.command());
                m.w1() = dmem_read_u32(m.command() + 4);
                // Opcodes n and n + 128 share a table entry.
                const std::uint32_t index = ((m.w0() >> 24) * 2) & 0xFF;
                // The index is a byte offset into a table of 128 halfwords. Top byte 0x8A gives
                // 0x114, cut to 0x14, the same entry as 0x0A.
                const std::uint32_t handler = dmem_read_u16(mem::handler_table + index);
                // All four counters move together, and before the handler runs, so during a
                // handler the command position already names the following command. Its own words
                // are in w0 and w1.
                m.command() += 8;
                m.buffered() -= 8;
                m.unfetched() -= 8;
                m.list_cursor() += 8;
                jump_line = __LINE__;
                pc = instruction_address(handler);
                break;
            }

            // Handlers are called here as functions and come back to this switch by themselves. A
            // jump straight to one of these addresses therefore has no work left and goes on to
            // the next command.
            case at::no_operation:
            case at::loadbuff_done:
            case at::savebuff_done:
            case at::loadadpcm_done:
            case at::adpcm_done:
            case at::polef_done:
            case at::resample_done:
            case at::envmixer_done:
                pc = fetch_next;
                break;

            case at::clearbuff:
                clearbuff_command(m);
                pc = fetch_next;
                break;
            case at::loadbuff:
                loadbuff_command(m);
                pc = fetch_next;
                break;
            case at::savebuff:
                savebuff_command(m);
                pc = fetch_next;
                break;
            case at::loadadpcm:
                loadadpcm_command(m);
                pc = fetch_next;
                break;
            case at::segment:
                segment_command(m);
                pc = fetch_next;
                break;
            case at::setbuff:
                setbuff_command(m);
                pc = fetch_next;
                break;
            case at::setvol:
                setvol_command(m);
                pc = fetch_next;
                break;
            case at::interleave:
                interleave_command(m);
                pc = fetch_next;
                break;
            case at::dmemmove:
                dmemmove_command(m);
                pc = fetch_next;
                break;
            case at::setloop:
                setloop_command(m);
                pc = fetch_next;
                break;
            case at::adpcm:
            case at::adpcm_state_loaded:
                // Two entry addresses share one function, and the flag tells it which was used. It
                // is worked out from pc, so pc may be changed only after the call; the three
                // commands below follow the same pattern.
                adpcm_command(m, pc == at::adpcm_state_loaded);
                pc = fetch_next;
                break;
            case at::polef:
            case at::polef_state_loaded:
                polef_command(m, pc == at::polef_state_loaded);
                pc = fetch_next;
                break;
            case at::resample:
            case at::resample_state_loaded:
                resample_command(m, pc == at::resample_state_loaded);
                pc = fetch_next;
                break;
            case at::envmixer:
            case at::envmixer_state_loaded:
                envmixer_command(m, pc == at::envmixer_state_loaded);
                pc = fetch_next;
                break;
            case at::mixer:
                mixer_command(m);
                pc = fetch_next;
                break;

            default:
                // The address printed has been through instruction_address, so a table entry of
                // 0x0123 shows up as 0x1123. The task stops here, with DMEM and RDRAM as the
                // earlier commands left them.
                report_unhandled_jump(pc, jump_line, m.r);
                return vantor::rsp::exit_reason_unhandled_jump;
        }
    }
}

}  // namespace rsp
