// A controller-pak image loaded from a fuzzed file and backup, then worked on by the game's pak
// calls: every note's state and contents, a search, a deletion and a new note, on whatever tables
// the image holds. Input: see fuzz_files.h.

#include <initializer_list>
#include <vector>

#include "controller_pak_state.h"
#include "fuzz_files.h"
#include "halvane/controller_pak.h"
#include "vantor/app_folder.h"
#include "vantor/rdram.h"
#include "vantor/register_context.h"
#include "vantor/save.h"

namespace {

// Fixed places in the 4 MiB of memory below, which ends at 0x80400000. They are spaced so that the
// areas do not overlap: the buffer has 0xF0000 bytes before the stack address, and the stack
// arguments are written upward from there.
constexpr std::uint32_t queue = 0x80300000;
constexpr std::uint32_t record = 0x80100000;
constexpr std::uint32_t result = 0x80100100;
constexpr std::uint32_t second_result = 0x80100104;
constexpr std::uint32_t name = 0x80100200;
constexpr std::uint32_t extension = 0x80100220;
constexpr std::uint32_t state = 0x80100300;
constexpr std::uint32_t stack = 0x80200000;
constexpr std::uint32_t buffer = 0x80110000;  // room for a whole pak

std::uint8_t* rdram() {
    // Allocated once and kept, so what one call writes is there for the next. It is zeroed only at
    // the start, not between inputs.
    static std::vector<std::uint8_t> memory(0x400000);
    return memory.data();
}

// Calls a pak replacement with arguments in a0-a3 and on the stack; returns v0.
std::int32_t call(vantor::GameFunction* function, std::initializer_list<std::uint32_t> args) {
    vantor::RegisterContext ctx;
    vantor::reset_register_context(ctx);
    // The signed cast makes a wider register hold the address sign-extended, as MIPS keeps 32-bit
    // values.
    ctx.r29 = static_cast<std::int32_t>(stack);
    unsigned n = 0;
    for (const std::uint32_t value : args) {
        if (n < 4) {
            vantor::gpr(ctx, 4 + n) = static_cast<std::int32_t>(value);
        } else {
            // The first 0x10 bytes of the stack belong to a0-a3 by the calling convention, so the
            // fifth argument goes to stack + 0x10, the sixth to + 0x14 and the seventh to + 0x18.
            vantor::write_u32(rdram(), stack + 0x10 + 4 * (n - 4), value);
        }
        ++n;
    }
    function(rdram(), &ctx);
    return static_cast<std::int32_t>(ctx.r2);
}

void copy_in_rdram(std::uint32_t to, std::uint32_t from, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        vantor::write_u8(rdram(), to + i, vantor::read_u8(rdram(), from + i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder{"pak"};
    static const bool once = [] {
        vantor::set_app_folder(folder.path());
        vantor::set_save_file_path({}, "fuzz.game");
        return true;
    }();
    (void)once;
    halvane::pak::unload_all_images();
    folder.clear();
    // Cleared away with the rest above, and write_file makes no parent folders.
    std::filesystem::create_directory(folder / "saves");
    fuzz::write_file_and_backup(halvane::pak::get_pak_file_path(0), fuzz::split_file_and_backup(data, size));

    if (call(osPfsInitPak_vantor, {queue, record, 0}) != halvane::pak::result_ok) {
        return 0;
    }
    call(osPfsFreeBlocks_vantor, {record, result});
    call(osPfsNumFiles_vantor, {record, result, second_result});

    int first_in_use = -1;
    for (std::uint32_t note = 0; note < 16; ++note) {
        if (call(osPfsFileState_vantor, {record, note, state}) != halvane::pak::result_ok) {
            continue;
        }
        // Keeps the lowest note that answered: with notes 3 and 5 in use it stays 3. The value -1
        // means none so far.
        first_in_use = first_in_use < 0 ? static_cast<int>(note) : first_in_use;
        // The state starts with the file's length, then holds the game code at 4, the company code
        // at 8, the extension at 0x0A and the name at 0x0E. The search below is thus made with the
        // note's own identity.
        const std::uint32_t length = vantor::read_u32(rdram(), state);
        call(osPfsReadWriteFile_vantor, {record, note, 0, 0, length, buffer});
        copy_in_rdram(extension, state + 0x0A, 4);
        copy_in_rdram(name, state + 0x0E, 16);
        call(osPfsFindFile_vantor, {record, vantor::read_u16(rdram(), state + 8), vantor::read_u32(rdram(), state + 4),
                                    name, extension, result});
    }
    if (first_in_use >= 0) {
        // The loop went on to later notes and reused `state`, so the first note's state is read
        // again before its codes and names are taken for the deletion.
        call(osPfsFileState_vantor, {record, static_cast<std::uint32_t>(first_in_use), state});
        copy_in_rdram(extension, state + 0x0A, 4);
        copy_in_rdram(name, state + 0x0E, 16);
        call(osPfsDeleteFile_vantor,
             {record, vantor::read_u16(rdram(), state + 8), vantor::read_u32(rdram(), state + 4), name, extension});
    }

    constexpr std::uint32_t company = 0x3459;
    constexpr std::uint32_t game_code = 0x4E564B45;
    // Sets only the first four of the name's 16 bytes; the others and the extension keep what
    // earlier calls left there.
    vantor::write_u32(rdram(), name, 0x46555A5A);  // "FUZZ"
    // 700 bytes are not a whole number of 256-byte pak pages: they need three. The allocation may
    // be refused, for example when no pages are free, and then `result` names no note to use.
    if (call(osPfsAllocateFile_vantor, {record, company, game_code, name, extension, 700, result}) ==
        halvane::pak::result_ok) {
        const std::uint32_t note = vantor::read_u32(rdram(), result);
        // The third argument picks the direction, 1 to write and 0 to read. The bytes written are
        // whatever the buffer still holds.
        call(osPfsReadWriteFile_vantor, {record, note, 1, 0, 700, buffer});
        call(osPfsReadWriteFile_vantor, {record, note, 0, 0, 700, buffer});
    }
    return 0;
}
