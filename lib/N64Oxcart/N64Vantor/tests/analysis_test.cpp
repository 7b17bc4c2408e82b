// Finding and sizing the jump tables of a function from hand-built MIPS code.

#include "N64Vantor/analysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mips_encoding.h"

namespace {

using namespace mips;
using N64Vantor::JumpTableInfo;

// Runs the jump table analysis on small hand-assembled functions and checks the tables it reports.
// Body lays the code and the table words into one image, decodes the instructions and hands both
// to analyze_function, so a test states only the words that matter to it. The tests cover the
// shapes that must be recognised, those where the trace is dropped without an error, and those
// where the analysis fails with a message. The fixture resets translator and decoder settings
// around each test.
constexpr std::uint32_t function_vram = 0x80103400;
// The function's 20 words take 80 bytes (0x50), so the table starts at the first address past its
// end.
constexpr std::uint32_t table_vram = 0x80103450;

// A function of 20 words at 0x80103400 (ROM offset 0x100 in the image) whose code starts with
// `code`, and words placed after it in the image at their console addresses.
struct Body {
    N64Vantor::CodeContext context;
    N64Vantor::CodeFunction function;

    // The image size comes from where the data ends, so data_vram must not lie before the end of
    // the function. With table_vram and four words it is 0x100 + 0x50 + 16 = 0x160 bytes.
    Body(std::vector<std::uint32_t> code, std::uint32_t data_vram, const std::vector<std::uint32_t>& data) {
        code.resize(20, nop);
        function.vram = function_vram;
        function.rom_offset = 0x100;
        function.section = 2;
        function.words = code;
        // Three sections make the function's section number, 2, a valid index.
        context.sections.resize(3);
        context.code_image.resize(0x100 + (data_vram - function_vram) + 4 * data.size());
        const auto put = [&](std::size_t offset, std::uint32_t word) {
            for (int i = 0; i < 4; ++i) {
                // Words are stored big-endian, as the console has them: 0x80103410 becomes the
                // bytes 80 10 34 10.
                context.code_image[offset + i] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
            }
        };
        for (std::size_t i = 0; i < code.size(); ++i) {
            put(0x100 + 4 * i, code[i]);
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            put(0x100 + (data_vram - function_vram) + 4 * i, data[i]);
        }
    }

    // Each instruction is decoded with its console address, which is what the addresses in the
    // resulting tables are compared with.
    bool analyze(std::vector<JumpTableInfo>& tables) const {
        std::vector<N64Vantor::Instruction> instructions;
        for (std::size_t i = 0; i < function.words.size(); ++i) {
            instructions.emplace_back(function.words[i], function.vram + 4 * static_cast<std::uint32_t>(i));
        }
        return N64Vantor::analyze_function(context, function, instructions, tables);
    }
};

// Three entries inside the function, then a word that is not.
const std::vector<std::uint32_t> three_targets = {0x80103410, 0x80103420, 0x80103430, 0};

// Gtest runs SetUp before and TearDown after each test. Both call free functions, so what they set
// belongs to no fixture object and could otherwise carry over into the next test.
class FunctionAnalysis : public ::testing::Test {
protected:
    void SetUp() override { N64Vantor::reset_live_translator_flags(); }
    void TearDown() override { N64Vantor::set_decoder_options({}); }
};

TEST_F(FunctionAnalysis, lui_addu_lw_jr_is_one_table_with_its_index_and_instruction_addresses) {
    // The lui gives 0x80100000 and the load adds 0x3450, which makes 0x80103450. That low half is
    // below 0x8000, so its sign extension does not borrow from the upper half.
    const Body body{{lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), jr(t6), nop}, table_vram, three_targets};
    std::vector<JumpTableInfo> tables;
    ASSERT_TRUE(body.analyze(tables));

    ASSERT_EQ(tables.size(), 1u);
    const JumpTableInfo& table = tables[0];
    EXPECT_EQ(table.address, table_vram);
    EXPECT_EQ(table.addend_register, t6);
    EXPECT_EQ(table.addu_address, function_vram + 4);
    EXPECT_EQ(table.lw_address, function_vram + 8);
    EXPECT_EQ(table.jr_address, function_vram + 12);
    // The table's place in the image is the function's ROM offset plus its distance from the
    // function: 0x100 + 0x50.
    EXPECT_EQ(table.image_offset, 0x150u);
    EXPECT_EQ(table.section, 2u);
    EXPECT_FALSE(table.got_offset.has_value());
    // The fourth word, 0, is no address inside the function, so it ends the table and is not
    // listed as a target.
    EXPECT_EQ(table.targets, (std::vector<std::uint32_t>{0x80103410, 0x80103420, 0x80103430}));
}

// The first shape completes the address before the load, whose own offset is then 0. The others
// carry the loaded entry to the jump through a stack slot or another register, with the source as
// either operand of the move.
TEST_F(FunctionAnalysis, the_table_address_is_followed_through_addiu_moves_and_the_stack) {
    struct Case {
        const char* shape;
        std::vector<std::uint32_t> code;
    };
    const Case cases[] = {
        {"addiu low half", {lui(at, 0x8010), addiu(at, at, 0x3450), addu(at, at, t6), lw(t6, 0, at), jr(t6)}},
        {"saved and reloaded",
         {lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), sw(t6, 16, sp), lw(t7, 16, sp), jr(t7)}},
        {"addu move", {lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), addu(t7, t6, zero), jr(t7)}},
        {"or move", {lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), or_(t7, zero, t6), jr(t7)}},
        {"daddu move", {lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), daddu(t7, t6, zero), jr(t7)}},
    };
    for (const Case& c : cases) {
        const Body body{c.code, table_vram, three_targets};
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(body.analyze(tables)) << c.shape;
        ASSERT_EQ(tables.size(), 1u) << c.shape;
        EXPECT_EQ(tables[0].address, table_vram) << c.shape;
        EXPECT_EQ(tables[0].targets.size(), 3u) << c.shape;
    }
}

// Losing the trace is not a failure: the analysis still returns true and merely reports no table.
// That differs from a table that is found but cannot be sized.
TEST_F(FunctionAnalysis, a_trace_is_lost_where_the_code_no_longer_loads_a_table_entry) {
    const std::vector<std::uint32_t> shapes[] = {
        // both an addiu and an offset
        {lui(at, 0x8010), addiu(at, at, 0x3450), addu(at, at, t6), lw(t6, 4, at), jr(t6)},
        // the entry overwritten before the jump
        {lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), addiu(t6, zero, 1), jr(t6)},
        // a sum of two unrelated registers
        {lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), addu(t7, t6, a0), jr(t7)},
        // a return
        {lui(at, 0x8010), addu(at, at, t6), lw(ra, 0x3450, at), jr(ra)},
    };
    for (const auto& code : shapes) {
        const Body body{code, table_vram, three_targets};
        std::vector<JumpTableInfo> tables;
        EXPECT_TRUE(body.analyze(tables));
        EXPECT_TRUE(tables.empty());
    }
}

// The offsets 18 and 6 are each 2 past a multiple of 4, while -4 and -8 are aligned, so the latter
// pair can only be refused for their sign. No jump is needed, as the stack access alone makes the
// analysis fail.
TEST_F(FunctionAnalysis, stack_accesses_it_cannot_follow_fail_with_their_offset) {
    struct Case {
        std::uint32_t word;
        const char* message;
    };
    const Case cases[] = {
        {sw(t6, 18, sp), "Invalid alignment on offset for sw to stack: 18\n"},
        {sw(t6, -4, sp), "Negative offset for sw to stack: -4\n"},
        {lw(t6, 6, sp), "Invalid alignment on offset for lw from stack: 6\n"},
        {lw(t6, -8, sp), "Negative offset for lw from stack: -8\n"},
    };
    for (const Case& c : cases) {
        const Body body{{c.word}, table_vram, {}};
        std::vector<JumpTableInfo> tables;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(body.analyze(tables));
        // These messages go to stderr and are compared whole, including the newline, while the
        // table size failure is read from stdout.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    }
}

// All six words are addresses inside the function, so no value marks the end of the first table.
// Only the start of the second, 12 bytes on, limits it to three entries.
TEST_F(FunctionAnalysis, of_two_tables_the_first_ends_where_the_second_begins) {
    // The second table (at 0x8010345C) is loaded first; its entries look like code addresses too.
    const Body body{{lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x345C, at), jr(t6), nop,  //
                     lui(at, 0x8010), addu(at, at, t7), lw(t7, 0x3450, at), jr(t7), nop},
                    table_vram,
                    {0x80103410, 0x80103414, 0x80103418, 0x80103420, 0x80103424, 0x80103400}};
    std::vector<JumpTableInfo> tables;
    ASSERT_TRUE(body.analyze(tables));
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].address, table_vram);
    // Tables come back ordered by their address, not by the order of the jumps: the lower table
    // belongs to the second jump, at word 8, which is 8 * 4 = 32 bytes in.
    EXPECT_EQ(tables[0].jr_address, function_vram + 32);
    EXPECT_EQ(tables[0].targets, (std::vector<std::uint32_t>{0x80103410, 0x80103414, 0x80103418}));
    EXPECT_EQ(tables[1].address, table_vram + 12);
    // The last table runs to the end of the image.
    EXPECT_EQ(tables[1].targets, (std::vector<std::uint32_t>{0x80103420, 0x80103424, 0x80103400}));
}

// An empty table is an error, not a table without targets. The function's range includes its start
// and excludes its end: 0x80103400 + 80 = 0x80103450 is already outside, and so is 0x801033FC.
TEST_F(FunctionAnalysis, a_table_whose_first_word_is_outside_the_function_fails) {
    // Just past the end, just before the start, and a table beyond the image.
    for (const std::uint32_t first_word : {function_vram + 80, function_vram - 4}) {
        const Body body{{lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), jr(t6)}, table_vram, {first_word}};
        std::vector<JumpTableInfo> tables;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(body.analyze(tables));
        // The instruction named in the message is the jr, the fourth word, at 0x80103400 + 12.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Failed to determine size of jump table at 0x80103450 for instruction at 0x8010340C\n");
    }
    // Without data the image stops at offset 0x150, exactly where the table would begin, so there
    // is no first word to read.
    const Body past_image{{lui(at, 0x8010), addu(at, at, t6), lw(t6, 0x3450, at), jr(t6)}, table_vram, {}};
    std::vector<JumpTableInfo> tables;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(past_image.analyze(tables));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Failed to determine size"), std::string::npos);
}

}  // namespace
