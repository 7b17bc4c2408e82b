// Applying a mod's BPS patch to the ROM image: the four actions with their relative positions and
// overlapping copies, and the refusal of every patch that is cut, lies about its sizes, reaches
// outside its buffers or does not match its CRC32s, which leaves the result untouched.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/bps_writer.h"
#include "vantor/mods/rom_patch.h"

namespace {

using testsupport::as_bytes;
using testsupport::BpsAction;
using testsupport::BpsWriter;
using vantor::mods::apply_bps_patch;
using vantor::mods::BpsResult;
using enum BpsResult;

// Patches are assembled in memory by a `BpsWriter`, closed with a footer by `patch_to` or
// `finish`, and collected in tables of `Case`. `expect_cases` applies each one to the same small
// ROM and compares both the returned `BpsResult` and the output buffer. Valid patches come first,
// then broken structure, then a mismatched source, then mismatched sums. Some refusals start from
// a valid patch with a byte changed, others from a writer given sizes or sums that contradict the
// actions.
constexpr std::string_view rom_text = "abcdefgh";
// Its 8 bytes are the source size in nearly all the headers below, as in `BpsWriter{8, 5}`;
// lengthening the text would turn those patches into ones for another source. Positions run from 0
// for "a" to 7 for "h".
const std::span<const std::uint8_t> rom = as_bytes(rom_text);

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A patch of the ROM whose footer sums the ROM and `target`.
std::vector<std::uint8_t> patch_to(std::string_view target, const BpsWriter& actions) {
    // `target` goes into the footer alone. The output comes from `actions`, so a caller can make
    // the two disagree.
    return actions.finish(rom, as_bytes(target));
}

// One patch and what applying it must give. Refused patches leave `target` empty because
// `expect_cases` does not look at it then.
struct Case {
    const char* what;
    std::vector<std::uint8_t> patch;
    BpsResult result;
    std::string target;  // when applied
};

void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The buffer starts with content so that a refusal which clears it, or leaves half an
        // output in it, is noticed.
        std::vector<std::uint8_t> result = bytes_of("untouched");
        EXPECT_EQ(apply_bps_patch(rom, c.patch, result), c.result) << c.what;
        // An applied patch must replace the old content entirely: "hi" may not keep a tail of
        // "untouched". The conditional makes a temporary string, which `bytes_of` copies before it
        // ends.
        EXPECT_EQ(result, bytes_of(c.result == Applied ? c.target : "untouched")) << c.what;
    }
}

// Each kind of copy has a running position that its offsets are added to. In "abcabcbc" the first
// target copy reads 0 to 2 and leaves its position at 3; the offset -2 moves that to 1, where "bc"
// is read. A source read has no offset and uses the output position instead: after "XY" it takes
// "cdef" from position 2.
TEST(ModRomPatch, the_four_actions_build_the_target) {
    // Parentheses give 200 bytes of 'x'; braces would give two bytes. A read this long needs a
    // command number above 127, so the writer must encode more than one byte.
    const std::vector<std::uint8_t> long_text(200, 'x');
    expect_cases({
        {"target read", patch_to("hello", BpsWriter{8, 5}.target_read("hello")), Applied, "hello"},
        {"source read from the output position", patch_to("XYcdef", BpsWriter{8, 6}.target_read("XY").source_read(4)),
         Applied, "XYcdef"},
        // Number 2 moves the source position forward by 1, number 3 back by 1.
        {"source copies",
         patch_to(
             "bccd",
             BpsWriter{8, 4}.command(BpsAction::source_copy, 2).number(2).command(BpsAction::source_copy, 2).number(3)),
         Applied, "bccd"},
        {"a target copy from the last byte repeats it",
         patch_to("abbbbb", BpsWriter{8, 6}.target_read("ab").target_copy(1, 4)), Applied, "abbbbb"},
        {"an overlapping target copy repeats what it wrote",
         patch_to("xyzxyzxyzx", BpsWriter{8, 10}.target_read("xyz").target_copy(0, 7)), Applied, "xyzxyzxyzx"},
        {"target copies keep their own position",
         patch_to("abcabcbc", BpsWriter{8, 8}.target_read("abc").target_copy(0, 3).target_copy(-2, 2)), Applied,
         "abcabcbc"},
        {"metadata is skipped", patch_to("hi", BpsWriter{8, 2, "{\"x\":1}"}.target_read("hi")), Applied, "hi"},
        {"no actions", patch_to("", BpsWriter{8, 0}), Applied, ""},
        // A command of two bytes: 0x01 0x80 is 1 + 128 (the second byte's starting weight) = 129,
        // a target read of 33 bytes.
        {"numbers of several bytes",
         patch_to(std::string(33, 'q'),
                  BpsWriter{8, 33}.raw(std::vector<std::uint8_t>{0x01, 0x80}).raw(as_bytes(std::string(33, 'q')))),
         Applied, std::string(33, 'q')},
        {"a long target read", patch_to(std::string(200, 'x'), BpsWriter{8, 200}.target_read(long_text)), Applied,
         std::string(200, 'x')},
    });
}

// The copy cases sit right at the limits: three bytes from source position 6 would need position
// 8, one past the ROM, and a target copy from position 1 after a single written byte would read a
// byte not yet produced.
TEST(ModRomPatch, patches_that_break_the_format_or_reach_outside_are_refused) {
    const std::vector<std::uint8_t> hello = patch_to("hello", BpsWriter{8, 5}.target_read("hello"));
    std::vector<std::uint8_t> other_magic = hello;
    other_magic[3] = '2';
    // The command promises five bytes but three follow. The footer's bytes come next and must not
    // be taken as the missing two.
    std::vector<std::uint8_t> cut_into_footer =
        patch_to("hello", BpsWriter{8, 5}.command(BpsAction::target_read, 5).raw(as_bytes("hel")));
    // Each byte adds its low 7 bits times its weight, and each byte after the first adds its
    // weight once more. So 8 + 127 * 128 + 128 is 8 + 128^2, each 0x7E carries the sum to the next
    // power up to 8 + 128^9, and the last byte's own weight doubles that power to 2^64.
    const std::vector<std::uint8_t> past_64_bits{0x08, 0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80};

    expect_cases({
        {"\"BPS1\" cut to 3 bytes", {hello.begin(), hello.begin() + 3}, Malformed, ""},
        {"another last magic byte", other_magic, Malformed, ""},
        {"magic and footer only", BpsWriter::without_header().finish(rom, {}), Malformed, ""},
        {"an action running into the footer", cut_into_footer, Malformed, ""},
        {"a source copy to position -1", patch_to("a", BpsWriter{8, 1}.source_copy(-1, 1)), Malformed, ""},
        {"a source copy past the source", patch_to("h", BpsWriter{8, 1}.source_copy(8, 1)), Malformed, ""},
        {"a source copy running past the source", patch_to("gh?", BpsWriter{8, 3}.source_copy(6, 3)), Malformed, ""},
        {"a source read past the source", patch_to(std::string(9, 'a'), BpsWriter{8, 9}.source_read(9)), Malformed, ""},
        {"a target copy from the output's end", patch_to("aa", BpsWriter{8, 2}.target_read("a").target_copy(1, 1)),
         Malformed, ""},
        {"a target copy to position -1", patch_to("aa", BpsWriter{8, 2}.target_read("a").target_copy(-1, 1)), Malformed,
         ""},
        {"a target copy with nothing written", patch_to("a", BpsWriter{8, 1}.target_copy(0, 1)), Malformed, ""},
        {"output past the target size", patch_to("hello", BpsWriter{8, 4}.target_read("hello")), Malformed, ""},
        {"output short of the target size", patch_to("hello", BpsWriter{8, 6}.target_read("hello")), Malformed, ""},
        {"a target larger than any cartridge", patch_to("", BpsWriter{8, vantor::mods::max_bps_target_size + 1}),
         Malformed, ""},
        {"metadata past the end",
         BpsWriter::without_header().number(8).number(0).number(3).raw(as_bytes("ab")).finish(rom, {}), Malformed, ""},
        // 2^64 + 8, which would wrap to the ROM's size.
        {"a number past 64 bits",
         BpsWriter::without_header()
             .raw(past_64_bits)
             .number(5)
             .number(0)
             .target_read("hello")
             .finish(rom, as_bytes("hello")),
         Malformed, ""},
    });
}

TEST(ModRomPatch, the_source_must_be_the_one_the_patch_was_made_from) {
    // This still fits in 64 bits, so it is a readable size that differs from the ROM's and gives
    // `WrongSource`, where the number past 64 bits gives `Malformed`.
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // The first two cases differ in the declared size. The third declares the right 8 bytes, so
    // the source's CRC32 alone tells it apart.
    expect_cases({
        {"source size one more than the ROM", BpsWriter{9, 5}.target_read("hello").finish(rom, as_bytes("hello")),
         WrongSource, ""},
        {"the largest number as source size", BpsWriter{largest, 5}.target_read("hello").finish(rom, as_bytes("hello")),
         WrongSource, ""},
        {"another source of the same size",
         BpsWriter{8, 5}.target_read("hello").finish(as_bytes("abcdefgX"), as_bytes("hello")), WrongSource, ""},
    });
}

TEST(ModRomPatch, a_patch_whose_checksums_do_not_match_leaves_the_result_untouched) {
    std::vector<std::uint8_t> wrong_patch_sum = patch_to("hello", BpsWriter{8, 5}.target_read("hello"));
    // The patch's own sum is the last thing in the footer, so flipping a bit here leaves the
    // actions and the other two sums as they were.
    wrong_patch_sum.back() ^= 1;
    std::vector<std::uint8_t> changed_action = patch_to("hello", BpsWriter{8, 5}.target_read("hello"));
    // Offset 8 is the first literal byte: 4 bytes of magic, three one-byte numbers at 4 to 6, and
    // the command at 7.
    changed_action[8] = 'j';  // "jello" where the sums say "hello"
    // In the first case the actions run to the end and build "hello" before the target sum can
    // contradict it, so output has to be held back from the caller's buffer until that check has
    // passed.
    expect_cases({
        {"a wrong target sum", BpsWriter{8, 5}.target_read("hello").finish(rom, as_bytes("jello")), Malformed, ""},
        {"a wrong patch sum", wrong_patch_sum, Malformed, ""},
        {"a changed byte of the actions", changed_action, Malformed, ""},
    });
}

}  // namespace
