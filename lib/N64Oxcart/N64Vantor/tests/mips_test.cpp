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
    // The options are global to the decoder, so they would otherwise leak into whatever test runs
    // next in the process.
    void TearDown() override { N64Vantor::set_decoder_options({}); }
};

TEST_F(Decoder, the_translator_forms_report_underlying_instructions_but_keep_b_and_negu) {
    struct Case {
        std::uint32_t word;
        InstrId id;
        const char* text;
    };
    // Targets count from the delay slot: offset 3 at 0x80000000 gives 0x80000000 + 4 + 12 =
    // 0x80000010. The last row is a word with no instruction, which has to come out as data and
    // not fail.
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
    // Undoes the forms chosen by SetUp. The words below are the ones the previous test reads under
    // the translator's forms, so the two tests differ only in the options.
    N64Vantor::set_decoder_options({});
    EXPECT_EQ(Instruction(0x10800002, 0x80000000).id(), InstrId::beqz);
    EXPECT_EQ(Instruction(0x14800002, 0x80000000).id(), InstrId::bnez);
    EXPECT_EQ(Instruction(0x00801025, 0x80000000).disassemble(), "move $v0,$a0");
    EXPECT_EQ(Instruction(0x00041021, 0x80000000).disassemble(), "move $v0,$a0");
    EXPECT_EQ(Instruction(0x01204027, 0x80000000).disassemble(), "not $t0,$t1");
    EXPECT_EQ(Instruction(0x04110001, 0x80000000).disassemble(), "bal 0x80000008");
}

TEST_F(Decoder, fields_targets_and_flags_follow_the_encoding) {
    // Base register 1 and target register 14 differ, so mixing up the two fields would be noticed.
    const Instruction lw{0x8C2E3450, 0x80001000};  // lw $t6, 0x3450($at)
    EXPECT_EQ(lw.rs(), 1u);
    EXPECT_EQ(lw.rt(), 14u);
    EXPECT_EQ(lw.immediate(), 0x3450);
    EXPECT_TRUE(lw.writes_rt());
    EXPECT_FALSE(lw.writes_rd());

    // An offset of -1 from the delay slot at 0x80001004 leads back to the branch, which also
    // checks that the 16-bit offset is sign-extended.
    const Instruction back{0x1000FFFF, 0x80001000};  // b .
    EXPECT_EQ(back.branch_target(), 0x80001000u);
    EXPECT_TRUE(back.is_branch());

    // The field 0xFFFFF shifted left by two is 0x3FFFFC, and the top four bits come from the
    // instruction's own address, giving 0x903FFFFC. Placing it at 0x90001000 shows that the region
    // is not assumed to be 0x8.
    const Instruction jal{0x0C0FFFFF, 0x90001000};
    EXPECT_EQ(jal.jump_target(), 0x903FFFFCu);
    EXPECT_TRUE(jal.is_jump());
    EXPECT_TRUE(jal.does_link());

    // The offset 0xFFD7 is -41 instructions, or -0xA4 bytes, counted from the delay slot at
    // 0x800000C0, which gives 0x8000001C.
    const Instruction beql{0x5085FFD7, 0x800000BC};
    EXPECT_TRUE(beql.is_likely());
    EXPECT_EQ(beql.branch_target(), 0x8000001Cu);

    // The link register is an explicit rd here, so it is reported as a written rd and not only as
    // a link.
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

// Fields as the R4300 manual lays them out, with distinct registers in rs, rt and rd so a
// decoder naming the wrong field shows.
constexpr std::uint32_t rs_ = 4, rt_ = 9, rd_ = 10;
constexpr std::uint32_t primary(std::uint32_t opcode, std::uint32_t imm = 0x24) {
    // The default immediate is a multiple of four, and rs and rt are always the fixed test
    // registers; rows that need one of them zero mask it out.
    return opcode << 26 | rs_ << 21 | rt_ << 16 | imm;
}
constexpr std::uint32_t special(std::uint32_t function, std::uint32_t rs, std::uint32_t rt, std::uint32_t rd,
                                std::uint32_t sa = 0) {
    // Takes each register explicitly because many of these instructions require unused fields to
    // be zero.
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | function;
}
// Opcode 1 uses the rt field to select the operation, so an rt flag on any of these would name a
// register that is not an operand at all.
constexpr std::uint32_t regimm(std::uint32_t code) { return 1u << 26 | rs_ << 21 | code << 16 | 0x10; }
constexpr std::uint32_t cop(std::uint32_t z, std::uint32_t sub, std::uint32_t rt, std::uint32_t rd,
                            std::uint32_t low = 0) {
    // Coprocessor z has opcode 16 + z, and sub sits where rs normally is. Low fills the remaining
    // 11 bits, which hold a function code or the end of a branch offset.
    return (16 + z) << 26 | sub << 21 | rt << 16 | rd << 11 | low;
}
// COP1 arithmetic: fmt 16 single, 17 double, 20 word, 21 long; fd in the sa field.
constexpr std::uint32_t cop1_arith(std::uint32_t fmt, std::uint32_t function, std::uint32_t ft = 6) {
    // The source fs is always 2 and fd stays 0. Rows for operations with one operand pass 0 for
    // ft, a field their encodings fix at zero.
    return cop(1, fmt, ft, 2, function);
}

// The general registers an instruction writes, by the decoder: rd or rt as flagged, and $ra for a
// link that names no register of its own. A bit per register, so writing $zero is not "none".
std::uint32_t written_registers(const Instruction& instruction) {
    // Collects a set and not a single number, so an instruction wrongly flagged as writing both rd
    // and rt shows two bits and fails.
    std::uint32_t written = 0;
    if (instruction.writes_rd()) {
        written |= 1u << instruction.rd();
    }
    if (instruction.writes_rt()) {
        written |= 1u << instruction.rt();
    }
    // A jalr that links into register 10 must yield bit 10 alone. Without the second condition it
    // would also report $ra, which it leaves untouched.
    if (instruction.does_link() && !instruction.writes_rd()) {
        written |= 1u << 31;
    }
    return written;
}

TEST_F(Decoder, names_the_general_register_each_instruction_writes) {
    // Negative because 0 is a real register number.
    constexpr int none = -1;
    struct Case {
        const char* name;
        std::uint32_t word;
        int written;
    };
    // The branches against zero clear the rt field and lui clears rs, since their encodings fix
    // those at zero. Jalr appears with two link registers, 10 and 31, to tell a decoded rd from an
    // assumed $ra.
    const Case cases[] = {
        // SPECIAL: results in rd; HI and LO, traps and jumps write no general register.
        {"sll", special(0x00, 0, rt_, rd_, 3), rd_},
        {"srl", special(0x02, 0, rt_, rd_, 3), rd_},
        {"sra", special(0x03, 0, rt_, rd_, 3), rd_},
        {"sllv", special(0x04, rs_, rt_, rd_), rd_},
        {"srlv", special(0x06, rs_, rt_, rd_), rd_},
        {"srav", special(0x07, rs_, rt_, rd_), rd_},
        {"jr", special(0x08, rs_, 0, 0), none},
        {"jalr", special(0x09, rs_, 0, rd_), rd_},
        {"jalr", special(0x09, rs_, 0, 31), 31},
        {"syscall", special(0x0C, 0, 0, 0), none},
        {"break", special(0x0D, 0, 0, 0), none},
        {"sync", special(0x0F, 0, 0, 0), none},
        {"mfhi", special(0x10, 0, 0, rd_), rd_},
        {"mthi", special(0x11, rs_, 0, 0), none},
        {"mflo", special(0x12, 0, 0, rd_), rd_},
        {"mtlo", special(0x13, rs_, 0, 0), none},
        {"dsllv", special(0x14, rs_, rt_, rd_), rd_},
        {"dsrlv", special(0x16, rs_, rt_, rd_), rd_},
        {"dsrav", special(0x17, rs_, rt_, rd_), rd_},
        {"mult", special(0x18, rs_, rt_, 0), none},
        {"multu", special(0x19, rs_, rt_, 0), none},
        {"div", special(0x1A, rs_, rt_, 0), none},
        {"divu", special(0x1B, rs_, rt_, 0), none},
        {"dmult", special(0x1C, rs_, rt_, 0), none},
        {"dmultu", special(0x1D, rs_, rt_, 0), none},
        {"ddiv", special(0x1E, rs_, rt_, 0), none},
        {"ddivu", special(0x1F, rs_, rt_, 0), none},
        {"add", special(0x20, rs_, rt_, rd_), rd_},
        {"addu", special(0x21, rs_, rt_, rd_), rd_},
        {"sub", special(0x22, rs_, rt_, rd_), rd_},
        {"subu", special(0x23, rs_, rt_, rd_), rd_},
        {"and", special(0x24, rs_, rt_, rd_), rd_},
        {"or", special(0x25, rs_, rt_, rd_), rd_},
        {"xor", special(0x26, rs_, rt_, rd_), rd_},
        {"nor", special(0x27, rs_, rt_, rd_), rd_},
        {"slt", special(0x2A, rs_, rt_, rd_), rd_},
        {"sltu", special(0x2B, rs_, rt_, rd_), rd_},
        {"dadd", special(0x2C, rs_, rt_, rd_), rd_},
        {"daddu", special(0x2D, rs_, rt_, rd_), rd_},
        {"dsub", special(0x2E, rs_, rt_, rd_), rd_},
        {"dsubu", special(0x2F, rs_, rt_, rd_), rd_},
        {"tge", special(0x30, rs_, rt_, 0), none},
        {"tgeu", special(0x31, rs_, rt_, 0), none},
        {"tlt", special(0x32, rs_, rt_, 0), none},
        {"tltu", special(0x33, rs_, rt_, 0), none},
        {"teq", special(0x34, rs_, rt_, 0), none},
        {"tne", special(0x36, rs_, rt_, 0), none},
        {"dsll", special(0x38, 0, rt_, rd_, 3), rd_},
        {"dsrl", special(0x3A, 0, rt_, rd_, 3), rd_},
        {"dsra", special(0x3B, 0, rt_, rd_, 3), rd_},
        {"dsll32", special(0x3C, 0, rt_, rd_, 3), rd_},
        {"dsrl32", special(0x3E, 0, rt_, rd_, 3), rd_},
        {"dsra32", special(0x3F, 0, rt_, rd_, 3), rd_},
        // REGIMM: the rt field picks the operation; only the links write, $ra.
        {"bltz", regimm(0x00), none},
        {"bgez", regimm(0x01), none},
        {"bltzl", regimm(0x02), none},
        {"bgezl", regimm(0x03), none},
        {"tgei", regimm(0x08), none},
        {"tgeiu", regimm(0x09), none},
        {"tlti", regimm(0x0A), none},
        {"tltiu", regimm(0x0B), none},
        {"teqi", regimm(0x0C), none},
        {"tnei", regimm(0x0E), none},
        {"bltzal", regimm(0x10), 31},
        {"bgezal", regimm(0x11), 31},
        {"bltzall", regimm(0x12), 31},
        {"bgezall", regimm(0x13), 31},
        // Primary opcodes: immediates and loads write rt, stores and branches nothing.
        {"j", 2u << 26 | 0x100, none},
        {"jal", 3u << 26 | 0x100, 31},
        {"beq", primary(4), none},
        {"bne", primary(5), none},
        {"blez", primary(6) & ~(31u << 16), none},
        {"bgtz", primary(7) & ~(31u << 16), none},
        {"addi", primary(8), rt_},
        {"addiu", primary(9), rt_},
        {"slti", primary(10), rt_},
        {"sltiu", primary(11), rt_},
        {"andi", primary(12), rt_},
        {"ori", primary(13), rt_},
        {"xori", primary(14), rt_},
        {"lui", primary(15) & ~(31u << 21), rt_},
        {"beql", primary(20), none},
        {"bnel", primary(21), none},
        {"blezl", primary(22) & ~(31u << 16), none},
        {"bgtzl", primary(23) & ~(31u << 16), none},
        {"daddi", primary(24), rt_},
        {"daddiu", primary(25), rt_},
        {"ldl", primary(26), rt_},
        {"ldr", primary(27), rt_},
        {"lb", primary(32), rt_},
        {"lh", primary(33), rt_},
        {"lwl", primary(34), rt_},
        {"lw", primary(35), rt_},
        {"lbu", primary(36), rt_},
        {"lhu", primary(37), rt_},
        {"lwr", primary(38), rt_},
        {"lwu", primary(39), rt_},
        {"sb", primary(40), none},
        {"sh", primary(41), none},
        {"swl", primary(42), none},
        {"sw", primary(43), none},
        {"sdl", primary(44), none},
        {"sdr", primary(45), none},
        {"swr", primary(46), none},
        {"cache", primary(47), none},
        {"ll", primary(48), rt_},
        {"lwc1", primary(49), none},  // an FPR
        {"lld", primary(52), rt_},
        {"ldc1", primary(53), none},
        {"ld", primary(55), rt_},
        {"sc", primary(56), rt_},  // the success flag
        {"swc1", primary(57), none},
        {"scd", primary(60), rt_},
        {"sdc1", primary(61), none},
        {"sd", primary(63), none},
        // COP0 and COP1 moves: from the coprocessor into rt, the other way nothing.
        {"mfc0", cop(0, 0, rt_, 12), rt_},
        {"dmfc0", cop(0, 1, rt_, 12), rt_},
        {"mtc0", cop(0, 4, rt_, 12), none},
        {"dmtc0", cop(0, 5, rt_, 12), none},
        {"tlbr", cop(0, 16, 0, 0, 0x01), none},
        {"tlbwi", cop(0, 16, 0, 0, 0x02), none},
        {"tlbwr", cop(0, 16, 0, 0, 0x06), none},
        {"tlbp", cop(0, 16, 0, 0, 0x08), none},
        {"eret", cop(0, 16, 0, 0, 0x18), none},
        {"mfc1", cop(1, 0, rt_, 2), rt_},
        {"dmfc1", cop(1, 1, rt_, 2), rt_},
        {"cfc1", cop(1, 2, rt_, 31), rt_},
        {"mtc1", cop(1, 4, rt_, 2), none},
        {"dmtc1", cop(1, 5, rt_, 2), none},
        {"ctc1", cop(1, 6, rt_, 31), none},
        {"bc1f", cop(1, 8, 0, 0, 0x10), none},
        {"bc1t", cop(1, 8, 1, 0, 0x10), none},
        {"bc1fl", cop(1, 8, 2, 0, 0x10), none},
        {"bc1tl", cop(1, 8, 3, 0, 0x10), none},
        // COP1 arithmetic writes FPRs or the condition flag, never a general register.
        {"add.s", cop1_arith(16, 0x00), none},
        {"mul.d", cop1_arith(17, 0x02), none},
        {"sqrt.s", cop1_arith(16, 0x04, 0), none},
        {"trunc.w.d", cop1_arith(17, 0x0D, 0), none},
        {"cvt.d.s", cop1_arith(16, 0x21, 0), none},
        {"cvt.s.w", cop1_arith(20, 0x20, 0), none},
        {"cvt.d.l", cop1_arith(21, 0x21, 0), none},
        {"c.eq.s", cop(1, 16, 6, 2, 0x32), none},
        {"c.lt.d", cop(1, 17, 6, 2, 0x3C), none},
    };
    for (const Case& c : cases) {
        const Instruction instruction{c.word, 0x80000000};
        // Checks first that the word encodes the instruction the row names; a wrong word would
        // make the register check meaningless. The ASSERT stops the test at the first such row.
        ASSERT_EQ(instruction.name(), c.name) << std::hex << c.word;
        // The none case is split off because shifting by -1 is undefined.
        const std::uint32_t expected = c.written == none ? 0 : 1u << c.written;
        EXPECT_EQ(written_registers(instruction), expected) << instruction.disassemble();
    }
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    // A file that cannot be opened yields an empty vector and no error, so the caller has to check
    // the size. Binary mode keeps the bytes unchanged on every platform.
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>(file), {}};
}

// objdump's "no-aliases" text as the decoder writes it: registers with "$", operands after one
// space, and the two pseudo forms the translator keeps (b and nop; negu objdump keeps itself).
std::string decoder_form(std::string text) {
    // The steps depend on their order. Tabs become spaces first so that the register pattern can
    // find its delimiters, and the two pseudo forms come last because they match names that
    // already have the "$". For example, a beq of zero and zero to 0x80000010 gains its dollar
    // signs and then shrinks to "b 0x80000010".
    text = std::regex_replace(text, std::regex{"\t"}, " ");
    text = std::regex_replace(text, std::regex{R"(\s+$)"}, "");
    // The first group keeps the delimiter before the name, and the doubled dollar in the
    // replacement is a literal one. The word boundary stops a name from matching at the start of a
    // longer word.
    text = std::regex_replace(text, std::regex{R"((^| |,|\()(zero|at|v[01]|a[0-3]|t[0-9]|s[0-8]|k[01]|gp|sp|ra)\b)"},
                              "$1$$$2");
    text = std::regex_replace(text, std::regex{R"(^beq \$zero,\$zero,)"}, "b ");
    text = std::regex_replace(text, std::regex{R"(^sll \$zero,\$zero,0x0$)"}, "nop");
    return text;
}

TEST_F(Decoder, an_assembled_block_of_every_handled_instruction_decodes_as_objdump_reads_it) {
    // The macro expands to a string literal that joins with each suffix, so the binary and its
    // listing share one base name.
    const std::vector<std::uint8_t> code = read_file(VX_DECODER_BLOCK ".bin");
    std::ifstream listing{VX_DECODER_BLOCK ".objdump.txt"};
    // At least 100 instructions. This also catches an absent or empty file, with which the loop
    // below would have nothing to compare.
    ASSERT_GE(code.size(), 400u);
    ASSERT_TRUE(listing);

    // Captures address, word and text. Headings, blank lines and the mark for elided padding do
    // not fit the pattern and are skipped.
    const std::regex line_form{R"(^\s*([0-9a-f]+):\s+([0-9a-f]{8})\s+(.*)$)"};
    // Guards against a listing whose lines stop matching the pattern. All but 16 bytes of the
    // block must be covered, so a 400-byte block needs at least 96 compared lines.
    std::size_t compared = 0;
    for (std::string line; std::getline(listing, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, line_form)) {
            continue;
        }
        const auto vram = static_cast<std::uint32_t>(std::stoul(match[1], nullptr, 16));
        // The block is assembled for 0x80000000, so address 0x80000010 is found at byte 16 of the
        // file.
        const std::size_t offset = vram - 0x80000000u;
        // Checked before the four reads below, which index the vector without bounds checks.
        ASSERT_LE(offset + 4, code.size());
        // The bytes are stored big-endian, as on the console. Assembling the word by shifts gives
        // the same result on any host.
        const std::uint32_t word = (std::uint32_t{code[offset]} << 24) | (std::uint32_t{code[offset + 1]} << 16) |
                                   (std::uint32_t{code[offset + 2]} << 8) | code[offset + 3];
        // Confirms that binary and listing come from the same assembly before the texts are
        // compared.
        ASSERT_EQ(word, std::stoul(match[2], nullptr, 16));
        // The address is passed along because branch and jump targets are printed as absolute
        // addresses.
        EXPECT_EQ(Instruction(word, vram).disassemble(), decoder_form(match[3])) << line;
        ++compared;
    }
    // objdump elides only the zero padding at the end.
    EXPECT_GE(compared * 4 + 16, code.size());
}

}  // namespace
