// Whole functions translated from assembled MIPS code and run on a synthetic RDRAM, checked
// register by register and byte by byte against the reference interpreter over a table of inputs,
// plus the console results, control flow and failures the translation must show.

#include "N64Vantor/translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "N64Vantor/code_context.h"
#include "N64Vantor/live_generator.h"
#include "N64Vantor/mips.h"
#include "mips_encoding.h"
#include "reference_interpreter.h"
#include "testsupport/rdram.h"
#include "testsupport/standard_streams.h"
#include "vantor/console_math.h"
#include "vantor/register_context.h"
#include "vantor/translated_code.h"

namespace {

using N64Vantor::CodeContext;
using N64Vantor::HostFunction;
using N64Vantor::LiveGeneratedCode;
using N64Vantor::LiveGenerator;
using N64Vantor::LiveGeneratorSetup;
using vantor::RegisterContext;

// Translates a set of assembled MIPS snippets once, then runs the resulting host functions on
// fresh machines and checks what they leave behind. snippets() loads the image, snippet_context()
// turns it into functions, and Translated generates their code, with a function's number in the
// context also being its number in the generated code. A Machine pairs a memory with a register
// context; expect_same_as_reference starts two from the same inputs, interprets one and runs the
// other. Generated code finds functions through the global lookup_table, which translated() sets,
// so a test calls it before running a snippet. Later tests look at the emitted operations, the
// error messages, relocations and call resolution.
constexpr std::uint32_t code_base = 0x80004000;  // where the snippets are linked
// The pattern and the memory comparison cover 0x80000F00 to 0x800010FF, so accesses a little below
// this address are seen too.
constexpr std::uint32_t window = 0x80001000;     // the data window
// Addresses 0x80000000 to 0x8000FFFF exist. The data window, the stack, the snippets and the
// addresses that the relocation test stores to must stay inside.
constexpr std::size_t memory_size = 0x10000;
// Sign-extended, as a 32-bit address sits in a 64-bit register. The stack grows down from here,
// between the data window and the code.
constexpr std::int64_t stack_top = static_cast<std::int32_t>(0x80003000);

// The assembled snippets: the code image and each function's address and size.
struct Snippets {
    std::vector<std::uint8_t> image;
    // Ordered by name, which also decides the order, and so the numbers, of the functions in
    // snippet_context().
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> functions;
};

const Snippets& snippets() {
    // Loaded on first use and kept for the whole program. Files that cannot be opened leave the
    // image and the map empty without a report here.
    static const Snippets loaded = [] {
        Snippets s;
        std::ifstream binary{VX_SNIPPETS ".bin", std::ios::binary};
        s.image.assign(std::istreambuf_iterator<char>{binary}, {});
        std::ifstream symbols{VX_SNIPPETS ".sym"};
        for (std::string line; std::getline(symbols, line);) {
            std::istringstream fields{line};
            std::string address, size, type, name;
            // A line counts only when it has all four fields and a text symbol, global (T) or
            // local (t). A symbol printed without a size has three fields, so reading the name
            // fails and the line is skipped.
            if (fields >> address >> size >> type >> name && (type == "T" || type == "t")) {
                // The address is parsed as 64 bits and then cut to 32, so a sign-extended
                // 0xFFFFFFFF80004000 becomes 0x80004000.
                s.functions[name] = {static_cast<std::uint32_t>(std::stoull(address, nullptr, 16)),
                                     static_cast<std::uint32_t>(std::stoul(size, nullptr, 16))};
            }
        }
        return s;
    }();
    return loaded;
}

// One section holding every snippet, at its linked address, not relocated.
CodeContext snippet_context() {
    const Snippets& s = snippets();
    CodeContext context;
    context.sections.resize(1);
    context.sections[0].vram = code_base;
    context.sections[0].size = static_cast<std::uint32_t>(s.image.size());
    context.code_image = s.image;
    for (const auto& [name, placement] : s.functions) {
        N64Vantor::CodeFunction function;
        function.vram = placement.first;
        // The image starts at code_base, so this offset also indexes its bytes: a function at
        // 0x80004020 begins at byte 0x20.
        function.rom_offset = placement.first - code_base;
        function.name = name;
        for (std::uint32_t offset = 0; offset < placement.second; offset += 4) {
            std::uint32_t word;  // kept as stored: big-endian
            std::memcpy(&word, &s.image[function.rom_offset + offset], 4);
            function.words.push_back(word);
        }
        // Taken before the push below, while size() is still the number this function will get.
        // Two names at one address are both listed under it.
        context.functions_by_vram[function.vram].push_back(context.functions.size());
        context.functions.push_back(std::move(function));
    }
    return context;
}

// An unknown name fails the test but does not stop it: the caller goes on with function 0, so what
// it reports afterwards concerns the wrong snippet.
std::size_t function_number(const CodeContext& context, std::string_view name) {
    for (std::size_t n = 0; n < context.functions.size(); ++n) {
        if (context.functions[n].name == name) {
            return n;
        }
    }
    ADD_FAILURE() << "no snippet " << name;
    return 0;
}

// The run-time lookup of generated code, over the code under test. A miss, which ends the
// program in the runtime, fails the test and returns to the caller.
const std::map<std::uint32_t, HostFunction*>* lookup_table = nullptr;
void lookup_miss(std::uint8_t*, RegisterContext*) {}
// Generated code calls whatever pointer comes back, so a miss must still yield a callable function
// and not null. lookup_table has to be set before any generated code runs.
HostFunction* look_up(std::uint32_t address) {
    const auto found = lookup_table->find(address);
    if (found == lookup_table->end()) {
        ADD_FAILURE() << "function lookup miss at 0x" << std::hex << address;
        return lookup_miss;
    }
    return found->second;
}
void status_write(RegisterContext* ctx, std::uint32_t value) { ctx->status_reg = value; }
std::int64_t status_read(RegisterContext* ctx) { return ctx->status_reg; }
// Ends the process with a code and text of its own, which the test of a jump to itself matches.
// std::_Exit flushes no streams, but standard error is unbuffered, so the line is not lost.
[[noreturn]] void park(std::uint8_t*) {
    std::fputs("parked\n", stderr);
    std::_Exit(3);
}

// The load address of section 0, which relocations are added to. It differs on purpose from the
// 0x80000100 that one_function gives as the section's vram, so using the wrong base gives a wrong
// address.
std::int32_t local_sections[] = {static_cast<std::int32_t>(0x80000000)};

LiveGeneratorSetup test_setup() {
    LiveGeneratorSetup setup;
    setup.status_write = status_write;
    setup.status_read = status_read;
    setup.switch_error = vantor::switch_error;
    setup.do_break = vantor::do_break;
    setup.get_function = look_up;
    setup.park = park;
    setup.local_section_addresses = local_sections;
    return setup;
}

// Every snippet but the failing ones, translated once into one body of code.
struct Translated {
    // Declared first so that it is ready when the constructor body runs. Position n in
    // context.functions and position n in code.functions mean the same function; the constructor
    // and function() both rely on this.
    CodeContext context = snippet_context();
    LiveGeneratedCode code;
    std::map<std::uint32_t, HostFunction*> by_address;

    Translated() {
        N64Vantor::reset_live_translator_flags();
        // The generator is sized for the whole context, including the snippets skipped below, so
        // that function numbers need no adjusting.
        LiveGenerator generator{context.functions.size(), test_setup()};
        N64Vantor::StaticFunctionLists statics(1);
        for (std::size_t n = 0; n < context.functions.size(); ++n) {
            if (!context.functions[n].name.starts_with("fail_")) {
                std::string listing;
                // EXPECT and not ASSERT, because gtest's fatal assertions return from the function
                // and cannot be used in a constructor. A failure here is reported in whichever
                // test calls translated() first.
                EXPECT_TRUE(N64Vantor::translate_function_to_stream(generator, context, n, listing, statics, true))
                    << context.functions[n].name;
            }
        }
        code = generator.finalize_output();
        for (std::size_t n = 0; n < context.functions.size(); ++n) {
            // The slots of the skipped fail_ snippets hold no function, and a null entry in the
            // map would be handed to generated code as a call target. When the generation failed,
            // the map stays empty.
            if (code.good && code.functions[n] != nullptr) {
                by_address[context.functions[n].vram] = code.functions[n];
            }
        }
    }

    HostFunction* function(std::string_view name) const {
        // at() throws if the generation left no such slot, which is why tests assert code.good
        // first.
        return code.functions.at(function_number(context, name));
    }
};

const Translated& translated() {
    static const Translated t;
    // Set on every call and not just the first, because the call resolution test points
    // lookup_table at a map of its own.
    lookup_table = &t.by_address;
    return t;
}

// The memory both sides start from: the code, and a pattern in the data window.
testsupport::Rdram pristine_memory() {
    testsupport::Rdram memory{memory_size};
    const std::vector<std::uint8_t>& image = snippets().image;
    // The interpreter fetches its instructions from memory, so the code has to be there as well as
    // in the generated functions.
    memory.write_bytes(code_base, image.data(), image.size());
    for (std::uint32_t i = 0; i < 0x200; ++i) {
        // The byte at window + n is 0x91 + 37n modulo 256: 0x91, 0xB6, 0xDB, 0x00, 0x25 and so on.
        // As 37 is odd, no value repeats within 256 bytes, so an access at a nearby wrong address
        // reads something else, and many bytes have the top bit set, which shows a missing sign
        // extension.
        memory.write_u8(window - 0x100 + i, static_cast<std::uint8_t>(i * 37 + 0x91));
    }
    return memory;
}

// What a caller passes in registers: four integers for $a0 to $a3, two singles and two doubles.
// Members left out are zero, so Inputs{{7}} sets only $a0.
struct Inputs {
    std::int64_t a[4] = {};
    float f12 = 0, f14 = 0;
    double f16 = 0, f18 = 0;
    std::int64_t hi = 0, lo = 0;  // as the caller left them
    bool condition = false;
};

std::string describe(const Inputs& in) {
    std::ostringstream text;
    // std::hex applies to the integers only, and prints a negative one as its 64-bit pattern: -7
    // comes out as fffffffffffffff9.
    text << std::hex << "a0=" << in.a[0] << " a1=" << in.a[1] << " a2=" << in.a[2] << " a3=" << in.a[3]
         << std::defaultfloat << " f12=" << in.f12 << " f14=" << in.f14 << " f16=" << in.f16 << " f18=" << in.f18
         << std::hex << " hi=" << in.hi << " lo=" << in.lo << " condition=" << in.condition;
    return text.str();
}

// The table of inputs: every pair of the integer values with plain floats, then every pair of
// the float values with integers beside them.
std::vector<Inputs> input_table() {
    // Thirteen values chosen at the edges. 40 and 70 exceed the 32-bit and 64-bit shift ranges, so
    // as amounts they act as 8 and 6; 0xFFFFFFFF and 0x123456789ABCDEF0 are not sign-extended
    // words, so they show an operation that takes too many or too few bits of its operand.
    const std::int64_t integers[] = {0,
                                     1,
                                     -1,
                                     2,
                                     7,
                                     -7,
                                     40,
                                     70,
                                     0x7FFFFFFF,
                                     static_cast<std::int32_t>(0x80000000),
                                     0xFFFFFFFF,
                                     std::numeric_limits<std::int64_t>::min(),
                                     0x123456789ABCDEF0};
    struct FloatValue {
        float single;
        double dbl;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each pair is as close to one value as the two formats allow. 2.5 and 3.5 are ties that round
    // to 2 and 4; 1e-40f and 1e-310 are subnormal; 0x1p63 is one past the largest 64-bit integer.
    // 2147483647 is exact as a double but becomes 2147483648 as a single, so converting it to a
    // word fits in one format and overflows in the other.
    const FloatValue floats[] = {{0.0f, 0.0},         {-0.0f, -0.0},       {1.0f, 1.0},     {-1.0f, -1.0},
                                 {2.5f, 2.5},         {-2.5f, -2.5},       {3.5f, 3.5},     {nan, std::nan("")},
                                 {1e-40f, 1e-310},    {0x1p63f, 0x1p63},   {2147483647.0f, 2147483647.0},
                                 {-2147483648.0f, -2147483648.0},          {1e30f, 1e300},  {0.1f, 0.1}};
    constexpr std::size_t integer_count = std::size(integers);
    std::vector<Inputs> rows;
    for (std::size_t i = 0; i < integer_count; ++i) {
        for (std::size_t j = 0; j < integer_count; ++j) {
            Inputs row;
            row.a[0] = integers[i];
            row.a[1] = integers[j];
            // The remaining inputs are derived from i and j, which varies them without adding
            // loops. For i = 10 and j = 5, $a2 is integers[15 % 13], the value 2, and $a3 is
            // integers[50 % 13], the smallest 64-bit integer.
            row.a[2] = integers[(i + j) % integer_count];
            row.a[3] = integers[(i * j) % integer_count];
            row.f12 = 1.5f;
            row.f14 = -0.75f;
            row.f16 = 1.5;
            row.f18 = 2.5;
            row.hi = integers[(i + 2 * j) % integer_count];
            row.lo = integers[(2 * i + 3 * j) % integer_count];
            row.condition = (i + j) % 2 != 0;
            rows.push_back(row);
        }
    }
    for (std::size_t i = 0; i < std::size(floats); ++i) {
        for (std::size_t j = 0; j < std::size(floats); ++j) {
            Inputs row;
            // There are 14 float values and 13 integers, so the modulo is needed: row 13 wraps
            // round to the first integer. HI, LO and the condition stay zero in these rows.
            row.a[0] = integers[i % integer_count];
            row.a[1] = integers[j % integer_count];
            row.a[2] = integers[(i + 3 * j) % integer_count];
            row.a[3] = integers[(3 * i + j) % integer_count];
            row.f12 = floats[i].single;
            row.f14 = floats[j].single;
            row.f16 = floats[i].dbl;
            row.f18 = floats[j].dbl;
            rows.push_back(row);
        }
    }
    // 13 x 13 integer rows and 14 x 14 float rows make 365.
    return rows;
}

// Both sides of one run, started from the same state.
struct Machine {
    // Each machine has a memory of its own, so what one run stores cannot be seen by the run it is
    // compared with or by the next.
    testsupport::Rdram memory = pristine_memory();
    RegisterContext ctx{};

    explicit Machine(const Inputs& in) {
        vantor::reset_register_context(ctx);
        for (int k = 0; k < 4; ++k) {
            // $a0 is register 4, so k = 3 sets register 7, $a3.
            vantor::gpr(ctx, 4 + k) = in.a[k];
        }
        ctx.r29 = stack_top;
        // The interpreter stops when it reaches this address. The generated side gets the same
        // value, so a snippet that saves $ra on the stack stores the same bytes in both runs.
        ctx.r31 = static_cast<std::int32_t>(reference::return_sentinel);
        // Set by bit pattern into the low word, the even register of the pair, which keeps the
        // sign of -0.0 and the exact NaN. The singles do not set the odd register.
        ctx.f12.u32l = std::bit_cast<std::uint32_t>(in.f12);
        ctx.f14.u32l = std::bit_cast<std::uint32_t>(in.f14);
        ctx.f16.d = in.f16;
        ctx.f18.d = in.f18;
        ctx.hi = static_cast<std::uint64_t>(in.hi);
        ctx.lo = static_cast<std::uint64_t>(in.lo);
        ctx.fp_condition = in.condition ? 1 : 0;
    }

    void call(HostFunction* function) {
        function(memory.base(), &ctx);
        // A snippet can change the host's rounding mode through ctc1, and a test can set it before
        // the call. Going back to 0, round to nearest, keeps that from leaking into the next run
        // or into the test's own arithmetic.
        vantor::set_fp_rounding_mode(0);
    }

    // Puts a register context into the interpreter's form. It serves twice: to give the
    // interpreter its starting state, and to read the generated code's results so that both sides
    // are compared as the same type. The rounding field is not copied and stays 0.
    reference::State state() const {
        reference::State s;
        for (unsigned n = 0; n < 32; ++n) {
            // The accessor takes a non-const reference; the cast is sound here because the value
            // is only read.
            s.gpr[n] = vantor::gpr(const_cast<RegisterContext&>(ctx), n);
        }
        for (unsigned n = 0; n < 32; n += 2) {
            // One 64-bit value carries two registers, $f(n) in the low word and $f(n+1) in the
            // high word, so stepping by 2 covers the 32 words.
            s.set_double_bits(n, vantor::fpr(const_cast<RegisterContext&>(ctx), n).u64);
        }
        s.hi = static_cast<std::int64_t>(ctx.hi);
        s.lo = static_cast<std::int64_t>(ctx.lo);
        s.condition = ctx.fp_condition != 0;
        return s;
    }
};

bool single_nan(std::uint32_t word) { return std::isnan(std::bit_cast<float>(word)); }

// Equal bits, or NaN on both sides: the console's FPU traps on NaN operands, so which NaN comes
// out is not the console's to tell.
bool same_float_register(std::uint64_t expected, std::uint64_t actual) {
    // Compared by bits first, so 0.0 and -0.0 count as different. Two doubles that are both NaN
    // match whatever their bits.
    if (expected == actual || (std::isnan(std::bit_cast<double>(expected)) && std::isnan(std::bit_cast<double>(actual)))) {
        return true;
    }
    // Covers a single in the even register: 0x000000007FC00000 and 0x00000000FFC00000 match,
    // because the high words are equal and both low words are NaN. The odd register has to match
    // exactly.
    return (expected >> 32) == (actual >> 32) && single_nan(static_cast<std::uint32_t>(expected)) &&
           single_nan(static_cast<std::uint32_t>(actual));
}

// Runs `name` both ways on `in` and reports every register and byte that differs, but for
// register `unchecked` when one is given.
void expect_same_as_reference(const Translated& t, std::string_view name, const Inputs& in, unsigned unchecked = 0) {
    // Two machines from the same inputs. The interpreted one lends its memory and starting state
    // to the interpreter and never runs generated code.
    Machine generated{in};
    Machine interpreted{in};
    reference::State expected = interpreted.state();
    const std::uint32_t entry = t.context.functions[function_number(t.context, name)].vram;
    // `expected` goes in as the starting state and comes out as the result. On failure the
    // assertion leaves only this function, so the caller has to check HasFailure() itself.
    ASSERT_TRUE(reference::call(interpreted.memory, expected, entry)) << name;
    generated.call(t.function(name));
    const reference::State actual = generated.state();

    // $ra is left out: a call is a host call, and generated code never writes a return address.
    for (unsigned n = 1; n < 31; ++n) {
        // The default of 0 excludes nothing, since the loop starts at 1: $zero is not compared.
        if (n == unchecked) {
            continue;
        }
        EXPECT_EQ(actual.gpr[n], expected.gpr[n]) << name << ": " << N64Vantor::gpr_name(n) << " with " << describe(in);
    }
    for (unsigned n = 0; n < 32; n += 2) {
        EXPECT_PRED2(same_float_register, expected.double_bits(n), actual.double_bits(n))
            << name << ": $f" << n << " with " << describe(in);
    }
    // What the function leaves in the context for its caller.
    EXPECT_EQ(actual.hi, expected.hi) << name << ": HI with " << describe(in);
    EXPECT_EQ(actual.lo, expected.lo) << name << ": LO with " << describe(in);
    EXPECT_EQ(actual.condition, expected.condition) << name << ": the float condition with " << describe(in);
    // Only the 0x200 patterned bytes are compared. Differences on the stack or elsewhere in memory
    // go unreported here.
    const std::vector<std::uint8_t> expected_bytes = interpreted.memory.read_bytes(window - 0x100, 0x200);
    const std::vector<std::uint8_t> actual_bytes = generated.memory.read_bytes(window - 0x100, 0x200);
    // Both vectors are 0x200 bytes long, so the three-argument form does not run past the second.
    // The position found gives the address in the message: index 0x111 is reported as 0x80001011.
    const auto [mismatch, _] = std::mismatch(expected_bytes.begin(), expected_bytes.end(), actual_bytes.begin());
    EXPECT_EQ(mismatch, expected_bytes.end())
        << name << ": memory differs at 0x" << std::hex << (window - 0x100 + (mismatch - expected_bytes.begin()))
        << " with " << describe(in);
}

TEST(TranslatedSnippets, agree_with_the_reference_interpreter_on_every_input) {
    const Translated& t = translated();
    ASSERT_TRUE(t.code.good);
    // switch6 and idle are left out because they can end the process: the table holds values of
    // $a0 past the switch's last case, and idle parks its thread. They have tests of their own
    // below.
    const char* names[] = {"arith32",     "arith64",  "multiply_divide", "loads",    "unaligned_loads",
                           "stores",      "singles",  "doubles",         "compares", "long_conversions",
                           "rounding",    "float_moves", "branches",     "loop",     "caller",
                           "tail",        "hi_lo_at_entry", "hi_lo_across_calls", "cached_registers"};
    for (const Inputs& in : input_table()) {
        for (const char* name : names) {
            expect_same_as_reference(t, name, in);
            if (HasFailure()) {
                return;  // one report is enough to go on
            }
        }
    }
}

// The expected values are written out by hand, so this catches a mistake that the interpreter and
// the translation have in common, which comparing the two cannot.
TEST(TranslatedSnippets, give_the_console_results) {
    const Translated& t = translated();
    ASSERT_TRUE(t.code.good);
    constexpr std::int64_t all_ones_low = 0xFFFFFFFF;
    constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* snippet;
        std::int64_t a0, a1;
        float f12;
        // Number of the general register that holds the result when the snippet returns, 2 being
        // $v0.
        unsigned reg;
        std::int64_t expected;
    };
    using namespace mips;
    // Some of the arithmetic: -256 >> 8 is -1 and -4096 >> 6 is -64. 0x7FFFFFFF * 2 is 0xFFFFFFFE,
    // which as a sign-extended LO reads -2, with HI 0. 0xFFFFFFFF squared is 0xFFFFFFFE00000001,
    // so HI reads -2 and LO 1. sltiu compares with -1 as the largest unsigned value, so 5 is below
    // it and -1 is not. A division by zero leaves the dividend in HI and -1 or 1 in LO, by the
    // dividend's sign; the smallest 64-bit integer divided by -1 wraps to itself, where a plain
    // host division could trap.
    const Case cases[] = {
        {"arith32", static_cast<std::int32_t>(0x80000000), 0, 0, 9, static_cast<std::int32_t>(0x80000000)},  // sll 0
        {"arith32", -256, 40, 0, 15, -1},                                       // srav by 40 shifts by 8
        {"arith64", -4096, 70, 0, 24, -64},                                     // dsrav by 70 shifts by 6
        {"arith32", 5, 0, 0, 19, 1},                                            // sltiu with -1
        {"arith32", -1, 0, 0, 19, 0},                                           // ... but all ones
        {"multiply_divide", 0x7FFFFFFF, 2, 0, 3, -2},                           // mult: LO
        {"multiply_divide", 0x7FFFFFFF, 2, 0, 2, 0},                            // mult: HI
        {"multiply_divide", all_ones_low, all_ones_low, 0, 9, 1},               // multu: LO
        {"multiply_divide", all_ones_low, all_ones_low, 0, 8, -2},              // multu: HI
        {"multiply_divide", 7, 0, 0, 10, 7},                                    // div by 0: HI
        {"multiply_divide", 7, 0, 0, 11, -1},                                   // div by 0: LO
        {"multiply_divide", -7, 0, 0, 10, -7},
        {"multiply_divide", -7, 0, 0, 11, 1},
        {"multiply_divide", 9, 0, 0, 13, -1},                                   // divu by 0: LO
        {"multiply_divide", min64, -1, 0, 19, min64},                           // ddiv MIN / -1: LO
        {"multiply_divide", min64, -1, 0, 18, 0},                               // ddiv MIN / -1: HI
        {"rounding", 0, 0, 2.5f, 2, 2},                                         // cfc1 after ctc1 6
        {"rounding", 0, 0, 2.5f, 10, 2},                                        // round.w.s ties to even
        {"singles", 0, 0, 2.5f, 3, 2},                                          // round.w.s
        {"singles", 0, 0, nan, 2, 0x7FFFFFFF},                                  // cvt.w.s of NaN
        {"singles", 0, 0, nan, 8, 0x7FFFFFFF},                                  // trunc.w.s of NaN
        {"float_moves", 0x11111111, 0x22222222, 0, 2, 0x11111111},              // $f0 and $f1 apart
        {"float_moves", 0x11111111, 0x22222222, 0, 3, 0x22222222},
        {"returns_five", 0, 0, 0, 2, 5},
    };
    for (const Case& c : cases) {
        Inputs in;
        in.a[0] = c.a0;
        in.a[1] = c.a1;
        in.f12 = c.f12;
        // A fresh machine per case, although several cases read different registers of the same
        // snippet.
        Machine run{in};
        run.call(t.function(c.snippet));
        EXPECT_EQ(vantor::gpr(run.ctx, c.reg), c.expected)
            << c.snippet << ": " << N64Vantor::gpr_name(c.reg) << " with a0=" << c.a0 << " a1=" << c.a1;
    }

    // One bit per compare, in the snippet's order: for a NaN the unordered ones (c.un, c.ueq,
    // c.ult, c.ule, c.ngle, c.ngl, c.nge, c.ngt) hold and the ordered ones do not; for 0 and 0
    // the equal ones hold.
    Inputs in;
    in.f12 = nan;
    in.f14 = 1.0f;
    Machine run{in};
    run.call(t.function("compares"));
    // The first compare is in the highest bit. The singles, NaN against 1, fill the upper half:
    // 0x5555 is 0101 repeated, each ordered compare false and its unordered partner true. The
    // doubles were left at 0 and 0 and fill the lower half: 0x3333 is 0011 repeated, true where
    // equality is enough.
    EXPECT_EQ(run.ctx.r2, 0x55553333) << std::hex << run.ctx.r2;
}

// round.l ties to even whatever the rounding mode, trunc.l, ceil.l and floor.l round their way;
// NaN and a result that does not fit in 64 bits give 0x7FFFFFFFFFFFFFFF, from singles and doubles
// alike.
TEST(TranslatedSnippets, convert_to_64_bits_with_the_consoles_rounding_and_invalid_result) {
    const Translated& t = translated();
    ASSERT_TRUE(t.code.good);
    constexpr std::int64_t invalid = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
    struct Case {
        double value;  // exact as a single too
        std::int64_t round, trunc, ceil, floor;
    };
    // Ties and signs separate the four conversions: -0.5 gives 0 for all but floor, which gives
    // -1. The limits are not symmetric: -2^63 is the smallest 64-bit integer and converts exactly,
    // while 2^63 is one past the largest and is invalid.
    const Case cases[] = {
        {2.5, 2, 2, 3, 2},
        {3.5, 4, 3, 4, 3},
        {-2.5, -2, -2, -2, -3},
        {-0.5, 0, 0, 0, -1},
        {0x1p62, 0x4000000000000000, 0x4000000000000000, 0x4000000000000000, 0x4000000000000000},
        {-0x1p63, min64, min64, min64, min64},
        {0x1p63, invalid, invalid, invalid, invalid},
        {std::numeric_limits<double>::infinity(), invalid, invalid, invalid, invalid},
        {std::numeric_limits<double>::quiet_NaN(), invalid, invalid, invalid, invalid},
    };
    for (const Case& c : cases) {
        Inputs in;
        in.f12 = in.f14 = static_cast<float>(c.value);
        in.f16 = in.f18 = c.value;
        Machine run{in};
        // Set on each pass because Machine::call puts the mode back to 0. A round.l that followed
        // this mode would turn 3.5 into 3 where 4 is expected.
        vantor::set_fp_rounding_mode(3);  // toward -infinity: round.l must not follow it
        run.call(t.function("long_conversions"));
        using namespace mips;
        // The three arrays share one order, round, trunc, ceil, floor, so index k picks the same
        // conversion in each.
        const std::int64_t expected[] = {c.round, c.trunc, c.ceil, c.floor};
        const unsigned from_single[] = {v0, v1, t0, t1};
        const unsigned from_double[] = {t2, t3, t4, t5};
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_EQ(vantor::gpr(run.ctx, from_single[k]), expected[k]) << "single " << c.value << ", conversion " << k;
            EXPECT_EQ(vantor::gpr(run.ctx, from_double[k]), expected[k]) << "double " << c.value << ", conversion " << k;
        }
    }
}

// HI, LO and the float condition belong to the thread, not to one function: a function finds
// its caller's at entry, and a caller finds what its callee left.
TEST(TranslatedSnippets, carry_hi_lo_and_the_float_condition_into_and_out_of_calls) {
    const Translated& t = translated();
    ASSERT_TRUE(t.code.good);
    using namespace mips;
    Inputs entry;
    // Wider than 32 bits, so keeping only a word of HI on the way in would show.
    entry.hi = 0x123456789;
    entry.lo = -42;
    entry.condition = true;
    Machine first{entry};
    first.call(t.function("hi_lo_at_entry"));
    EXPECT_EQ(first.ctx.r2, -42) << "mflo as the first instruction";
    EXPECT_EQ(first.ctx.r3, 0x123456789);
    EXPECT_EQ(first.ctx.r8, 2) << "bc1f saw the condition";

    Inputs across;
    // The two products are chosen so that their halves differ. 0x10000 * 0x30005 = 0x300050000
    // puts 3 in HI and 0x50000 in LO. The other takes -1 as 2^64 - 1: three times that is 2 * 2^64
    // + (2^64 - 3), so HI is 2 and LO reads -3.
    across.a[0] = 0x10000;
    across.a[1] = 0x30005;  // mult: 0x3_0005_0000
    across.a[2] = -1;
    across.a[3] = 3;  // dmultu: HI 2, LO -3
    across.f12 = 2.0f;
    across.f14 = 1.0f;  // c.lt.s holds
    Machine caller{across};
    caller.call(t.function("hi_lo_across_calls"));
    EXPECT_EQ(vantor::gpr(caller.ctx, t1), 0x50000) << "the callee's mflo saw the caller's product";
    EXPECT_EQ(vantor::gpr(caller.ctx, t2), 3);
    EXPECT_EQ(vantor::gpr(caller.ctx, t3), 2) << "and its condition";
    EXPECT_EQ(vantor::gpr(caller.ctx, t4), -3) << "the caller's mflo after the call";
    EXPECT_EQ(vantor::gpr(caller.ctx, t5), 2);
    EXPECT_EQ(vantor::gpr(caller.ctx, t6), 0) << "bc1t after the call";
    // The second product is still in the context after the outer function returns, so its own
    // caller would find it as well.
    EXPECT_EQ(caller.ctx.lo, static_cast<std::uint64_t>(-3));
    EXPECT_EQ(caller.ctx.fp_condition, 1);
}

TEST(TranslatedSnippets, keep_the_rdram_byte_order) {
    const Translated& t = translated();
    ASSERT_TRUE(t.code.good);
    Machine run{Inputs{{0x11223344, 0x55667788}}};
    // Points straight at the host bytes, past the console addressing. Console byte n of a word is
    // at host offset n XOR 3, so host[1] holds byte +2 (0xDB) and host[0] byte +3 (0x00), and the
    // lh at +2 gives 0xDB00, sign-extended.
    const std::uint8_t* host = run.memory.base() + (window - 0x80000000);
    run.call(t.function("loads"));
    // lh at +2 reads host offset 0 (2 XOR 2); ld gives the word at +8 first.
    EXPECT_EQ(run.ctx.r8, static_cast<std::int16_t>(host[0] | host[1] << 8));
    // With the pattern in memory this is 0xB9DE03284D7297BC. The register is signed and the top
    // bit is set, hence the cast to unsigned before comparing.
    EXPECT_EQ(static_cast<std::uint64_t>(run.ctx.r12),
              (std::uint64_t{run.memory.read_u32(window + 8)} << 32) | run.memory.read_u32(window + 12));
    // lwl/lwr at +1 gather bytes +1 to +4 into one sign-extended word.
    const std::vector<std::uint8_t> gathered = run.memory.read_bytes(window + 1, 4);
    // Bytes +1 to +4 are 0xB6, 0xDB, 0x00 and 0x25, which make 0xB6DB0025, negative once
    // sign-extended.
    EXPECT_EQ(run.ctx.r13, static_cast<std::int32_t>(gathered[0] << 24 | gathered[1] << 16 | gathered[2] << 8 | gathered[3]));

    // A copy taken before the stores, to tell which bytes they leave alone. The second snippet
    // continues on the same machine, so the checks below count on $a0 and $a1 still holding their
    // inputs after the loads.
    const testsupport::Rdram before = run.memory;
    run.call(t.function("stores"));
    // sb to +1 writes host offset 2 (1 XOR 3).
    EXPECT_EQ(host[2], 0x44);
    // swl/swr at +0x11 write exactly bytes +0x11 to +0x14.
    for (std::uint32_t offset = 0x10; offset < 0x16; ++offset) {
        // The register's highest byte goes to the lowest address: offset 0x11 shifts by 24 and
        // expects 0x55, offset 0x14 shifts by 0 and expects 0x88. The neighbours at 0x10 and 0x15
        // must be as they were.
        const std::uint8_t expected =
            offset >= 0x11 && offset <= 0x14 ? static_cast<std::uint8_t>(0x55667788u >> (8 * (0x14 - offset)))
                                             : before.read_u8(window + offset);
        EXPECT_EQ(run.memory.read_u8(window + offset), expected) << std::hex << offset;
    }
}

TEST(TranslatedSnippets, a_dense_switch_reaches_each_case_and_ends_the_program_past_its_table) {
    const Translated& t = translated();
    ASSERT_TRUE(t.code.good);
    const std::int64_t expected[] = {10, 11, 12, 13, 15, 1};
    for (std::int64_t index = 0; index < 6; ++index) {
        Inputs in;
        in.a[0] = index;
        Machine run{in};
        run.call(t.function("switch6"));
        EXPECT_EQ(run.ctx.r2, expected[index]) << index;
    }
    Inputs past;
    // One past the last index, the smallest value outside the table.
    past.a[0] = 6;
    // Runs the block in a child process, because the out-of-bounds handler exits. The pattern is
    // matched against the child's standard error.
    EXPECT_EXIT(
        {
            testsupport::join_standard_output_to_error();  // the trap reports on standard output
            Machine run{past};
            run.call(t.function("switch6"));
        },
        ::testing::ExitedWithCode(1), "^Switch-case out of bounds in switch6 at 0x[0-9A-F]{8} for jump table at");
}

// The console reads the register of a jr or jalr when the jump executes, before its delay slot
// runs: a slot that reloads the register (a compiler's lw from the stack) or computes it (addiu,
// lui) must not change where the jump goes. The reloaded value is another function's address or
// none; the computed ones are no function's.
TEST(TranslatedSnippets, jump_through_a_register_as_it_was_before_the_delay_slot) {
    const Translated& t = translated();
    ASSERT_TRUE(t.code.good);
    // Each wrong target shows up in its own way if a jump uses the slot's value: the first runs
    // returns_five and gives different registers, while 0x40 is no function's address and fails in
    // look_up.
    const std::int64_t reloaded[] = {
        static_cast<std::int32_t>(t.context.functions[function_number(t.context, "returns_five")].vram), 0x40};
    // Builds the names of 12 snippets, three jumps by four slots; the four added below have no
    // table form. The name hides the snippets() function inside this test.
    std::vector<std::string> snippets;
    for (const std::string jump : {"jr", "jalr", "table"}) {
        for (const std::string slot : {"slot_overwrites", "slot_moves_over", "slot_keeps", "slot_writes_another"}) {
            snippets.push_back(jump + "_" + slot);
        }
    }
    snippets.insert(snippets.end(), {"jr_slot_adds", "jr_slot_loads_upper", "jalr_slot_adds", "jalr_slot_loads_upper"});
    for (const std::string& snippet : snippets) {
        for (const std::int64_t a1 : reloaded) {
            for (const std::int64_t a0 : {6, 7}) {
                Inputs in;
                in.a[0] = a0;
                in.a[1] = a1;
                // After a table jump the register holds the entry's address, not the entry.
                expect_same_as_reference(t, snippet, in, snippet.starts_with("table") ? unsigned{mips::t6} : 0u);
            }
        }
    }
}

// What the translation hands its emitter: each instruction's text, one word per data operation,
// the jumps with their registers.
class JumpRecorder final : public N64Vantor::Generator {
public:
    // In the order the translation emits them, so a test can check what comes before and after a
    // delay slot.
    std::vector<std::string> operations;

    // Data operations of different kinds are recorded as the same word: the tests ask where the
    // slot's work falls, and its annotation already tells which instruction it was.
    void binary_op(const N64Vantor::BinaryOperation&, const N64Vantor::InstructionFields&) override { add("data"); }
    void unary_op(const N64Vantor::UnaryOperation&, const N64Vantor::InstructionFields&) override { add("data"); }
    void store_op(const N64Vantor::StoreOperation&, const N64Vantor::InstructionFields&) override { add("data"); }
    void begin_function(std::string_view, std::size_t) override {}
    void end_function() override {}
    void call_by_lookup(std::uint32_t) override { add("call"); }
    // The register number is part of the text, which tells a jump through $t9 itself (25) from one
    // through the held value.
    void call_by_register(int reg) override { add("call_by_register " + std::to_string(reg)); }
    void call_reference(const CodeContext&, std::uint16_t, std::size_t, std::uint32_t) override { add("call"); }
    void call_local(const CodeContext&, std::size_t) override { add("call"); }
    void call_named(std::string_view) override { add("call"); }
    void goto_label(std::string_view) override {}
    void place_label(std::string_view) override {}
    void table_addend(const N64Vantor::JumpTableInfo&, int) override {}
    void begin_conditional(const N64Vantor::BranchCondition&, const N64Vantor::InstructionFields&) override {}
    void end_conditional() override {}
    void jump_table_switch(const CodeContext&, const N64Vantor::JumpTableInfo&, int reg) override {
        add("jump_table_switch " + std::to_string(reg));
    }
    void table_case(std::size_t, std::string_view) override {}
    void table_default(std::uint32_t, std::uint32_t) override {}
    void table_end() override {}
    void function_return(const CodeContext&, std::size_t) override { add("return"); }
    void check_float_mode(int) override {}
    void check_float_value(int, bool) override {}
    void read_status(int) override { add("data"); }
    void write_status(int) override { add("data"); }
    void read_float_control(int) override { add("data"); }
    void write_float_control(int) override { add("data"); }
    void multiply_divide(N64Vantor::InstrId, int, int) override { add("data"); }
    void system_call(std::uint32_t) override { add("call"); }
    void break_trap(std::uint32_t) override { add("call"); }
    void pause_thread() override { add("call"); }
    void call_event(std::uint32_t) override { add("call"); }
    // Keeps only what follows the first ": ", the instruction as the expected lists write it. The
    // text has to contain that separator.
    void annotate(std::string_view text) override { add(std::string{text.substr(text.find(": ") + 2)}); }
    void hold_jump_target(int reg) override { add("hold_jump_target " + std::to_string(reg)); }
    // Asks the translation for annotate() calls. Without the instruction texts, the test below
    // could not find the jump it starts comparing from.
    bool wants_annotations() const override { return true; }

private:
    void add(std::string operation) { operations.push_back(std::move(operation)); }
};

// The value from before the slot is kept only when the slot writes the register; other jumps
// read the register itself, as they always did.
TEST(FunctionTranslation, keeps_the_jump_register_only_when_the_delay_slot_writes_it) {
    const CodeContext context = snippet_context();
    // Built from the constant, so the expected lists do not depend on which number stands for the
    // held target.
    const std::string held = std::to_string(N64Vantor::held_jump_target);
    struct Case {
        const char* snippet;
        std::vector<std::string> expected;  // from the jump on
    };
    // Each list reads in order: the jump's text, the hold if there is one, the slot's text and its
    // work, then the transfer. 25 is $t9 and 14 is $t6. A jr through a register is a call followed
    // by a return, as nothing after it in the function runs; a jalr list ends at the call. A nop
    // slot has a text but no work.
    const Case cases[] = {
        {"jr_slot_overwrites",
         {"jr $t9", "hold_jump_target 25", "lw $t9,16($sp)", "data", "call_by_register " + held, "return"}},
        {"jr_slot_moves_over",
         {"jr $t9", "hold_jump_target 25", "or $t9,$a1,$zero", "data", "call_by_register " + held, "return"}},
        {"jr_slot_keeps", {"jr $t9", "or $t0,$t9,$zero", "data", "call_by_register 25", "return"}},
        {"jr_slot_writes_another", {"jr $t9", "lw $t0,16($sp)", "data", "call_by_register 25", "return"}},
        {"jr_slot_adds",
         {"jr $t9", "hold_jump_target 25", "addiu $t9,$t9,8", "data", "call_by_register " + held, "return"}},
        {"jr_slot_loads_upper",
         {"jr $t9", "hold_jump_target 25", "lui $t9,0x40", "data", "call_by_register " + held, "return"}},
        {"jalr_slot_overwrites",
         {"jalr $t9", "hold_jump_target 25", "lw $t9,16($sp)", "data", "call_by_register " + held}},
        {"jalr_slot_moves_over",
         {"jalr $t9", "hold_jump_target 25", "or $t9,$a1,$zero", "data", "call_by_register " + held}},
        {"jalr_slot_keeps", {"jalr $t9", "or $t0,$t9,$zero", "data", "call_by_register 25"}},
        {"jalr_slot_writes_another", {"jalr $t9", "lw $t0,16($sp)", "data", "call_by_register 25"}},
        {"jalr_slot_adds", {"jalr $t9", "hold_jump_target 25", "addiu $t9,$t9,8", "data", "call_by_register " + held}},
        {"jalr_slot_loads_upper",
         {"jalr $t9", "hold_jump_target 25", "lui $t9,0x40", "data", "call_by_register " + held}},
        {"table_slot_overwrites",
         {"jr $t6", "hold_jump_target 14", "lw $t6,16($sp)", "data", "jump_table_switch " + held}},
        {"table_slot_moves_over",
         {"jr $t6", "hold_jump_target 14", "or $t6,$a1,$zero", "data", "jump_table_switch " + held}},
        {"table_slot_keeps", {"jr $t6", "nop", "jump_table_switch 14"}},
        {"table_slot_writes_another", {"jr $t6", "lw $t0,16($sp)", "data", "jump_table_switch 14"}},
    };
    N64Vantor::reset_live_translator_flags();
    for (const Case& c : cases) {
        JumpRecorder recorder;
        N64Vantor::StaticFunctionLists statics(1);
        std::string listing;
        ::testing::internal::CaptureStdout();  // the notes of indirect tail calls
        EXPECT_TRUE(N64Vantor::translate_function_to_stream(recorder, context, function_number(context, c.snippet),
                                                            listing, statics, true));
        ::testing::internal::GetCapturedStdout();
        // Skips what comes before the jump. If its text never appears, `jump` is the end,
        // `available` is 0 and the comparison fails with an empty list.
        const auto jump = std::find(recorder.operations.begin(), recorder.operations.end(), c.expected.front());
        const auto available = static_cast<std::size_t>(recorder.operations.end() - jump);
        // Takes no more entries than expected, so operations after the transfer are not compared,
        // and no more than were recorded, so the copy stays in range.
        const std::vector<std::string> actual(jump, jump + static_cast<std::ptrdiff_t>(std::min(available, c.expected.size())));
        EXPECT_EQ(actual, c.expected) << c.snippet;
    }
}

TEST(TranslatedSnippets, a_jump_to_itself_only_parks_the_thread) {
    const Translated& t = translated();
    ASSERT_TRUE(t.code.good);
    // park() ends the process, so the call runs in a child. Exit code 3 comes from park(), and the
    // anchored pattern allows nothing else on standard error.
    EXPECT_EXIT(
        {
            Machine run{Inputs{}};
            run.call(t.function("idle"));
        },
        ::testing::ExitedWithCode(3), "^parked\n$");
}

TEST(FunctionTranslation, refuses_what_it_cannot_translate_with_its_message) {
    CodeContext context = snippet_context();
    // Numbers are looked up here and in the table below, before the loop gives the functions other
    // names; a search for fail_sync after that would find nothing.
    const std::size_t unexported = function_number(context, "fail_sync");
    struct Case {
        std::size_t function;
        const char* name;  // given to the function; empty for an unexported one
        std::string expected;
    };
    // Each message has two lines, the reason and then the function it happened in. The last case
    // repeats fail_sync without a name, so its message falls back to mod_func_ and the function's
    // number.
    const Case cases[] = {
        {function_number(context, "fail_sync"), "f", "Unhandled instruction: sync\nError in vantorizing f, clearing output file\n"},
        {function_number(context, "fail_count"), "f", "Unhandled cop0 register in mfc0: 9\nError in vantorizing f, clearing output file\n"},
        {function_number(context, "fail_jalr"), "f", "Invalid return address reg for jalr: f5\nError in vantorizing f, clearing output file\n"},
        {function_number(context, "fail_syscall"), "f", "Unhandled instruction: syscall\nError in vantorizing f, clearing output file\n"},
        {unexported, "",
         "Unhandled instruction: sync\nError in vantorizing mod_func_" + std::to_string(unexported) +
             ", clearing output file\n"},
    };
    N64Vantor::reset_live_translator_flags();
    for (const Case& c : cases) {
        const std::size_t n = c.function;
        context.functions[n].name = c.name;
        // A new generator for each case, so that a refused function leaves nothing behind for the
        // next one.
        LiveGenerator generator{context.functions.size(), test_setup()};
        N64Vantor::StaticFunctionLists statics(1);
        std::string listing;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(N64Vantor::translate_function_to_stream(generator, context, n, listing, statics, true));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.expected;
    }
}

// A context of one function at 0x80000100 in a relocatable section loaded at 0x80000000.
CodeContext one_function(std::vector<std::uint32_t> instructions, std::vector<N64Vantor::Relocation> relocations) {
    CodeContext context;
    context.sections.resize(1);
    // The section starts at the function itself, so a relocation at 0x80000104 applies to the
    // second instruction.
    context.sections[0].vram = 0x80000100;
    context.sections[0].size = 4 * static_cast<std::uint32_t>(instructions.size());
    context.sections[0].relocatable = true;
    context.sections[0].relocations = std::move(relocations);
    N64Vantor::CodeFunction function;
    function.vram = 0x80000100;
    function.name = "f";
    for (const std::uint32_t instruction : instructions) {
        function.words.push_back(__builtin_bswap32(instruction));  // stored big-endian
    }
    context.functions.push_back(std::move(function));
    // The only function has number 0, and translate_one() translates that number.
    context.functions_by_vram[0x80000100] = {0};
    return context;
}

// For contexts of a single function. A refused translation fails the test without stopping it, so
// callers still check `good` before running functions[0].
LiveGeneratedCode translate_one(const CodeContext& context) {
    N64Vantor::reset_live_translator_flags();
    LiveGenerator generator{1, test_setup()};
    N64Vantor::StaticFunctionLists statics(1);
    std::string listing;
    EXPECT_TRUE(N64Vantor::translate_function_to_stream(generator, context, 0, listing, statics, true));
    return generator.finalize_output();
}

TEST(FunctionTranslation, high_and_low_relocations_rebuild_an_address_whose_low_half_is_negative) {
    using namespace mips;
    // The target: section 0's load address 0x80000000 plus 0x8010, whose low half counts as -0x7FF0.
    const auto high = [](std::uint32_t at) { return N64Vantor::Relocation{at, 0x8010, 0, 0, 5, false}; };
    // Only the number 5 or 6 tells the two kinds apart. The low half is added as a signed value,
    // so the high half has to be one larger: 0x80010000 - 0x7FF0 = 0x80008010, where a plain
    // 0x8000 would give 0x7FFF8010.
    const auto low = [](std::uint32_t at) { return N64Vantor::Relocation{at, 0x8010, 0, 0, 6, false}; };
    // Three pairs use the same target: one forms the address with addiu, one stores through it and
    // one loads from it. The immediates are 0 in the code, so the whole address has to come from
    // the relocations.
    const CodeContext context = one_function({lui(v0, 0), addiu(v0, v0, 0), lui(at, 0), sw(a0, 0, at), lui(at, 0),
                                              lw(t6, 0, at), jr(ra), nop},
                                             {high(0x80000100), low(0x80000104), high(0x80000108), low(0x8000010C),
                                              high(0x80000110), low(0x80000114)});
    const LiveGeneratedCode code = translate_one(context);
    ASSERT_TRUE(code.good);
    Machine run{Inputs{{-0x12345678}}};
    run.call(code.functions[0]);
    EXPECT_EQ(run.ctx.r2, static_cast<std::int32_t>(0x80008010));
    // Read at the address worked out by hand, so a store and a load that both went to the same
    // wrong place would not pass.
    EXPECT_EQ(run.memory.read_s32(0x80008010), -0x12345678);
    EXPECT_EQ(run.ctx.r14, -0x12345678);
}

TEST(FunctionTranslation, a_function_without_a_body_returns_at_once) {
    CodeContext context = one_function({mips::nop}, {});
    // The one word is a nop with no jr after it, so the return has to come from this flag and not
    // from the instructions.
    context.functions[0].no_body = true;
    const LiveGeneratedCode code = translate_one(context);
    ASSERT_TRUE(code.good);
    Machine run{Inputs{{7}}};
    run.call(code.functions[0]);
    EXPECT_EQ(run.ctx.r4, 7);
}

// A callee at `vram` in section `section`: v0 = a0 * 2.
void add_callee(CodeContext& context, std::uint32_t vram, std::uint16_t section) {
    using namespace mips;
    // Grows the list only when needed, so adding to section 0 leaves the caller's section as it
    // is.
    if (context.sections.size() <= section) {
        context.sections.resize(section + 1u);  // sections of their own: not relocatable
    }
    N64Vantor::CodeFunction function;
    function.vram = vram;
    function.section = section;
    function.name = "callee";
    // The addu sits in the delay slot of the jr, so the result depends on the slot running before
    // the return.
    for (const std::uint32_t instruction : {jr(ra), addu(v0, a0, a0)}) {
        function.words.push_back(__builtin_bswap32(instruction));
    }
    // Appended and not assigned, so a second callee at the same address in another section makes
    // the target ambiguous.
    context.functions_by_vram[vram].push_back(context.functions.size());
    context.functions.push_back(std::move(function));
}

// A call resolves by what the context lists at its target: a function of the caller's section,
// nothing there although the target lies in the section, several candidates, or nothing at all.
TEST(FunctionTranslation, a_call_resolves_by_the_functions_listed_at_its_target) {
    using namespace mips;
    struct Case {
        const char* what;
        std::uint32_t target;
        bool good;           // the generation succeeds
        std::string output;  // on standard error
    };
    const Case cases[] = {
        {"a function of the section", 0x80000200, true, ""},
        {"inside the section, no function", 0x80000300, false, ""},
        {"two candidates elsewhere", 0x80009000, true,
         "[Info] Ambiguous jal target 0x80009000 in function f, falling back to function lookup\n"},
        {"nothing", 0x8000A000, false,
         "No function found for jal target: 0x8000A000\nError in vantorizing f, clearing output file\n"},
    };
    for (const Case& c : cases) {
        // The addiu is the call's delay slot and must run before the callee: $a0 goes from 4 to 5,
        // and the callee doubles it to 10.
        CodeContext context = one_function({jal(c.target), addiu(a0, a0, 1), jr(ra), nop}, {});
        context.sections[0].relocatable = false;
        // The section covers 0x80000100 to 0x800004FF, so the first two targets lie inside it and
        // the other two outside.
        context.sections[0].size = 0x400;
        // The caller is function 0, this callee is 1, and the two sharing 0x80009000 are 2 and 3,
        // each in a section of its own.
        add_callee(context, 0x80000200, 0);
        add_callee(context, 0x80009000, 1);
        add_callee(context, 0x80009000, 2);
        N64Vantor::reset_live_translator_flags();
        LiveGenerator generator{context.functions.size(), test_setup()};
        // One list for each of the sections 0 to 2.
        N64Vantor::StaticFunctionLists statics(3);
        bool translated = true;
        ::testing::internal::CaptureStderr();
        // Stops at the first function refused, so a refusal prints its message once and
        // `translated` keeps the result.
        for (std::size_t n = 0; n < context.functions.size() && translated; ++n) {
            std::string listing;
            translated = N64Vantor::translate_function_to_stream(generator, context, n, listing, statics, true);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.output) << c.what;
        const LiveGeneratedCode code = generator.finalize_output();
        // The target inside the section without a function prints no message, so its failure shows
        // only here and in the list checked next.
        EXPECT_EQ(translated && code.good, c.good) << c.what;
        // A target inside the section with no function listed is recorded under the caller's
        // section. The other three cases leave the list empty.
        EXPECT_EQ(statics[0], c.target == 0x80000300 ? std::vector<std::uint32_t>{0x80000300}
                                                     : std::vector<std::uint32_t>{})
            << c.what;
        if (translated && code.good) {
            // The ambiguous call goes through the run-time lookup, so its address needs an entry;
            // function 2, the first candidate, is supplied.
            const std::map<std::uint32_t, HostFunction*> by_address = {{0x80009000, code.functions[2]}};
            // Points at a map that lives only in this block, long enough for the call below.
            // translated() sets the pointer again before any snippet runs.
            lookup_table = &by_address;
            Machine run{Inputs{{4}}};
            run.call(code.functions[0]);
            EXPECT_EQ(run.ctx.r2, 10) << c.what;  // the callee doubled a0 + 1
            EXPECT_EQ(run.ctx.r4, 5) << c.what;
        }
    }
}

}  // namespace
