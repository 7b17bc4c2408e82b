// The decoder against objdump's reading of the same words, and the pseudo forms the translator
// depends on.

#include "N64Vantor/mips.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using N64Vantor::InstrId;
using N64Vantor::Instruction;

// Decodes with the translator's forms; restores the default forms afterwards.
class Decoder : public ::testing::Test {
protected:
    void SetUp() override { N64Vantor::reset_live_translator_flags(); }
    void TearDown() override { N64Vantor::set_decoder_options({}); }
};

TEST_F(Decoder, the_translator_forms_report_underlying_instructions_but_keep_b_and_negu) {
    struct Case {
        std::uint32_t word;
        InstrId id;
        const char* text;
    };
    const Case cases[] = {
        {0x10000003, InstrId::b, "b 0x80000010"},
        {0x10800002, InstrId::beq, "beq $a0,$zero,0x8000000c"},
        {0x14800002, InstrId::bne, "bne $a0,$zero,0x8000000c"},
        {0x00801025, InstrId::or_, "or $v0,$a0,$zero"},
        {0x00041021, InstrId::addu, "addu $v0,$zero,$a0"},
        {0x01204027, InstrId::nor, "nor $t0,$t1,$zero"},
        {0x04110001, InstrId::bgezal, "bgezal $zero,0x80000008"},
        {0x00041023, InstrId::negu, "negu $v0,$a0"},
        {0x00000000, InstrId::nop, "nop"},
        {0x0000000F, InstrId::sync, "sync"},
        {0x7C000000, InstrId::invalid, ".word 0x7c000000"},
    };
    for (const Case& c : cases) {
        const Instruction instruction{c.word, 0x80000000};
        EXPECT_EQ(instruction.id(), c.id) << std::hex << c.word;
        EXPECT_EQ(instruction.disassemble(), c.text);
    }
}

TEST_F(Decoder, the_default_forms_report_every_pseudo_instruction) {
    N64Vantor::set_decoder_options({});
    EXPECT_EQ(Instruction(0x10800002, 0x80000000).id(), InstrId::beqz);
    EXPECT_EQ(Instruction(0x14800002, 0x80000000).id(), InstrId::bnez);
    EXPECT_EQ(Instruction(0x00801025, 0x80000000).disassemble(), "move $v0,$a0");
    EXPECT_EQ(Instruction(0x00041021, 0x80000000).disassemble(), "move $v0,$a0");
    EXPECT_EQ(Instruction(0x01204027, 0x80000000).disassemble(), "not $t0,$t1");
    EXPECT_EQ(Instruction(0x04110001, 0x80000000).disassemble(), "bal 0x80000008");
}

TEST_F(Decoder, fields_targets_and_flags_follow_the_encoding) {
    const Instruction lw{0x8C2E3450, 0x80001000};  // lw $t6, 0x3450($at)
    EXPECT_EQ(lw.rs(), 1u);
    EXPECT_EQ(lw.rt(), 14u);
    EXPECT_EQ(lw.immediate(), 0x3450);
    EXPECT_TRUE(lw.writes_rt());
    EXPECT_FALSE(lw.writes_rd());

    const Instruction back{0x1000FFFF, 0x80001000};  // b .
    EXPECT_EQ(back.branch_target(), 0x80001000u);
    EXPECT_TRUE(back.is_branch());

    const Instruction jal{0x0C0FFFFF, 0x90001000};
    EXPECT_EQ(jal.jump_target(), 0x903FFFFCu);
    EXPECT_TRUE(jal.is_jump());
    EXPECT_TRUE(jal.does_link());

    const Instruction beql{0x5085FFD7, 0x800000BC};
    EXPECT_TRUE(beql.is_likely());
    EXPECT_EQ(beql.branch_target(), 0x8000001Cu);

    const Instruction jalr{0x0320F809, 0x80000000};
    EXPECT_TRUE(jalr.is_jump_register());
    EXPECT_TRUE(jalr.writes_rd());
    EXPECT_EQ(jalr.rd(), 31u);

    const Instruction add_s{0x46041000, 0x80000000};  // add.s $f0, $f2, $f4
    EXPECT_EQ(add_s.fd(), 0u);
    EXPECT_EQ(add_s.fs(), 2u);
    EXPECT_EQ(add_s.ft(), 4u);
    EXPECT_EQ(Instruction(0x000940C0, 0x80000000).sa(), 3u);  // sll $t0, $t1, 3
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>(file), {}};
}

// objdump's "no-aliases" text as the decoder writes it: registers with "$", operands after one
// space, and the two pseudo forms the translator keeps (b and nop; negu objdump keeps itself).
std::string decoder_form(std::string text) {
    text = std::regex_replace(text, std::regex{"\t"}, " ");
    text = std::regex_replace(text, std::regex{R"(\s+$)"}, "");
    text = std::regex_replace(text, std::regex{R"((^| |,|\()(zero|at|v[01]|a[0-3]|t[0-9]|s[0-8]|k[01]|gp|sp|ra)\b)"},
                              "$1$$$2");
    text = std::regex_replace(text, std::regex{R"(^beq \$zero,\$zero,)"}, "b ");
    text = std::regex_replace(text, std::regex{R"(^sll \$zero,\$zero,0x0$)"}, "nop");
    return text;
}

TEST_F(Decoder, an_assembled_block_of_every_handled_instruction_decodes_as_objdump_reads_it) {
    const std::vector<std::uint8_t> code = read_file(VX_DECODER_BLOCK ".bin");
    std::ifstream listing{VX_DECODER_BLOCK ".objdump.txt"};
    ASSERT_GE(code.size(), 400u);
    ASSERT_TRUE(listing);

    const std::regex line_form{R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s+(.*)$)"};
    std::size_t compared = 0;
    for (std::string line; std::getline(listing, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, line_form)) {
            continue;
        }
        const auto vram = static_cast<std::uint32_t>(std::stoul(match[1], nullptr, 16));
        const std::size_t offset = vram - 0x80000000u;
        ASSERT_LE(offset + 4, code.size());
        const std::uint32_t word = (std::uint32_t{code[offset]} << 24) | (std::uint32_t{code[offset + 1]} << 16) |
                                   (std::uint32_t{code[offset + 2]} << 8) | code[offset + 3];
        ASSERT_EQ(word, std::stoul(match[2], nullptr, 16));
        EXPECT_EQ(Instruction(word, vram).disassemble(), decoder_form(match[3])) << line;
        ++compared;
    }
    // objdump elides only the zero padding at the end.
    EXPECT_GE(compared * 4 + 16, code.size());
}

}  // namespace
