/*
 * Turns SPIR-V text into words, analyses them with SpirvShader::parse and passes the analysis to
 * SpirvOptimizer::run, then checks the words that come out. Refusals are judged by the text
 * captured from standard error, successes by the SPIR-V validator and by a census of the opcodes
 * that survive. The hand-written modules are glued together from shared text pieces whose numeric
 * ids the assertions use directly, so renumbering an id in a piece means changing the expectations
 * too. The last test runs the same steps on the embedded raster modules instead of assembled text.
 */
#include <gtest/gtest.h>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp11>
#include <spirv-tools/libspirv.hpp>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorv/draw_call.h"
#include "zorv/embedded_shaders.h"
#include "zorv/spirv_optimizer.h"
#include "zorv/spirv_shader.h"

// The module analysis and the specialiser on small hand-written modules, and on every
// specialisable raster module for a corpus of descriptions.

namespace Zorv {
namespace {

using SpecConstant = SpirvOptimizer::SpecConstant;

// Numeric ids are preserved so that %20 in the text is id 20 in the words; without that option the
// assembler may renumber, and lookups such as definition(20) or a stored value of 37 would mean
// something else. A text that does not assemble fails the test with the text printed, but the
// caller still goes on with whatever words it got.
std::vector<uint32_t> assemble(const std::string& text) {
    spvtools::SpirvTools tools(SPV_ENV_UNIVERSAL_1_0);
    std::vector<uint32_t> binary;
    EXPECT_TRUE(tools.Assemble(text, &binary, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS)) << text;
    return binary;
}

// The consumer gathers the validator's messages so that a failure shows the reason. The result is
// returned as well, which lets callers wrap the call in ASSERT_TRUE and stop before they read a
// broken module.
bool valid(const std::vector<uint32_t>& words, spv_target_env environment = SPV_ENV_UNIVERSAL_1_0) {
    spvtools::SpirvTools tools(environment);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
        messages += message;
        messages += '\n';
    });
    const bool ok = tools.Validate(words);
    EXPECT_TRUE(ok) << messages;
    return ok;
}

// What parse prints on standard error.
std::string parseMessage(const void* data, size_t bytes, bool* parsed = nullptr) {
    // A new shader for each call keeps one refusal from affecting the next. The capture is opened
    // just before parse and closed by reading it back, so the returned text is what parse printed
    // and nothing earlier.
    SpirvShader shader;
    testing::internal::CaptureStderr();
    const bool ok = shader.parse(data, bytes);
    if (parsed != nullptr) *parsed = ok;
    return testing::internal::GetCapturedStderr();
}

// parse takes its length in bytes, so the word count is multiplied by four here.
std::string parseMessage(const std::vector<uint32_t>& words, bool* parsed = nullptr) {
    return parseMessage(words.data(), words.size() * sizeof(uint32_t), parsed);
}

// The instructions of a module by opcode, and whether any is decorated as a SpecId.
struct Census {
    explicit Census(const std::vector<uint32_t>& words) {
        // An instruction's first word holds its length in words in the high half and its opcode in
        // the low half. OpStore, for example, starts with 0x0003003E: three words, opcode 62, so
        // the walk moves on by 3.
        for (size_t word = SpirvShader::headerWords; word < words.size(); word += words[word] >> 16) {
            const uint32_t opcode = words[word] & 0xFFFF;
            opcodes.push_back(opcode);
            // The operands of OpDecorate are the target and then the decoration, so the decoration
            // is two words after the start.
            if (opcode == uint32_t(spv::Op::OpDecorate) && words[word + 2] == uint32_t(spv::Decoration::SpecId)) {
                specIds++;
            }
            // OpStore names the pointer first and the stored value second; the id kept here is the
            // value's.
            if (opcode == uint32_t(spv::Op::OpStore)) stores.push_back(words[word + 2]);
            // A length of 0 would keep the loop on the same word for ever, so the walk ends there.
            if ((words[word] >> 16) == 0) break;
        }
    }
    size_t count(spv::Op op) const { return static_cast<size_t>(std::count(opcodes.begin(), opcodes.end(), uint32_t(op))); }
    std::vector<uint32_t> opcodes;
    std::vector<uint32_t> stores;  // the stored values
    size_t specIds = 0;
};

// Ends in the annotation section, because SPIR-V wants decorations after names and before types. A
// test can therefore append its own OpDecorate lines between this piece and the types. Ids 1 and 2
// are used here but defined later: the module has to supply %1 as its main function and %2 as the
// output variable.
constexpr const char* header = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %1 "main" %2
OpExecutionMode %1 OriginUpperLeft
OpName %1 "main"
OpDecorate %2 Location 0
)";

// Ids 100 to 102 are the floats that the modules store, which makes the branch taken readable from
// the stored id. The integers serve as shift, mask and comparison value; %20 holds 20, but %21
// holds 3 and %22 holds 2. Further global declarations can follow this piece as long as they come
// before the function.
constexpr const char* types = R"(
%10 = OpTypeVoid
%11 = OpTypeFunction %10
%12 = OpTypeInt 32 0
%13 = OpTypeBool
%14 = OpTypeFloat 32
%15 = OpTypePointer Output %14
%2 = OpVariable %15 Output
%100 = OpConstant %14 1
%101 = OpConstant %14 0.5
%102 = OpConstant %14 0.25
%20 = OpConstant %12 20
%21 = OpConstant %12 3
%22 = OpConstant %12 2
)";

constexpr const char* emptyMain = "%1 = OpFunction %10 None %11\n%30 = OpLabel\nOpReturn\nOpFunctionEnd\n";

// Stores 1 for the copy cycle type (other mode H bits 20-21 equal 2), 0.5 otherwise, then the
// phi of both sides' values.
std::string cycleTypeModule() {
    // SpecId 1 is the number by which the tests set %3; its default of 0 selects the %35 side. %37
    // is stored after the merge, so a specialised module has to keep the phi consistent with the
    // parent blocks that remain.
    return std::string(header) + "OpDecorate %3 SpecId 1\n" + types + R"(
%3 = OpSpecConstant %12 0
%1 = OpFunction %10 None %11
%30 = OpLabel
%31 = OpShiftRightLogical %12 %3 %20
%32 = OpBitwiseAnd %12 %31 %21
%33 = OpIEqual %13 %32 %22
OpSelectionMerge %36 None
OpBranchConditional %33 %34 %35
%34 = OpLabel
OpStore %2 %100
OpBranch %36
%35 = OpLabel
OpStore %2 %101
OpBranch %36
%36 = OpLabel
%37 = OpPhi %14 %100 %34 %101 %35
OpStore %2 %37
OpReturn
OpFunctionEnd
)";
}

// The module analysed; `words` must outlive it.
SpirvShader analysed(const std::vector<uint32_t>& words) {
    // EXPECT rather than ASSERT, since the fatal macros of GoogleTest need a function that returns
    // void.
    SpirvShader shader;
    EXPECT_TRUE(shader.parse(words.data(), words.size() * sizeof(uint32_t)));
    return shader;
}

TEST(SpirvAnalysis, refuses_what_it_cannot_take_with_its_message) {
    // A bare header of five words: magic number, version 1.0, generator, id bound and schema. That
    // is 20 bytes, so 16 bytes is one word short and 20 is the smallest accepted input.
    const std::vector<uint32_t> minimal = {0x07230203u, 0x10000u, 0, 1, 0};
    bool parsed = false;
    EXPECT_EQ(parseMessage(minimal.data(), 16), "Not enough words in SPIR-V.\n");
    EXPECT_EQ(parseMessage(minimal.data(), 20, &parsed), "");
    EXPECT_TRUE(parsed);

    std::vector<uint32_t> words = minimal;
    // The magic number with its bytes reversed, as a module of the other byte order would show it;
    // such a module is refused, not swapped.
    words[0] = 0x03022307u;
    EXPECT_EQ(parseMessage(words), "Invalid SPIR-V Magic Number on header.\n");
    words = minimal;
    // 0x10600 is version 1.6, the last one accepted; 0x10601 is the next value above it.
    words[1] = 0x10600u;
    EXPECT_EQ(parseMessage(words), "");
    words[1] = 0x10601u;
    EXPECT_EQ(parseMessage(words), "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n");

    // A length of 0 would never advance; a length past the end reads beyond the module.
    words = minimal;
    words.push_back(uint32_t(spv::Op::OpNop));
    EXPECT_NE(parseMessage(words, &parsed), "");
    EXPECT_FALSE(parsed);
    // Claims three words where only two are left, this one and the operand pushed next.
    words.back() = (3u << 16) | uint32_t(spv::Op::OpCapability);
    words.push_back(1);
    EXPECT_NE(parseMessage(words), "");

    EXPECT_EQ(parseMessage(assemble(std::string(header) + types + "%3 = OpSpecConstantTrue %13\n" + emptyMain)),
              "OpSpecConstantTrue is not supported yet.\n");
    EXPECT_EQ(parseMessage(assemble(std::string(header) + types + "%3 = OpSpecConstantOp %12 IAdd %20 %21\n" + emptyMain)),
              "OpSpecConstantOp is not supported yet.\n");
    // SpecIds name table slots: a huge one would size the table at will.
    EXPECT_NE(parseMessage(assemble(std::string(header) + "OpDecorate %3 SpecId 4096\n" + types +
                                    "%3 = OpSpecConstant %12 0\n" + emptyMain)),
              "");
    // The highest SpecId accepted, one below the refused 4096.
    EXPECT_EQ(parseMessage(assemble(std::string(header) + "OpDecorate %3 SpecId 4095\n" + types +
                                    "%3 = OpSpecConstant %12 0\n" + emptyMain)),
              "");
}

TEST(SpirvAnalysis, refuses_a_switch_without_an_integer_constant_and_a_loop_carried_phi) {
    // Written out instead of using the shared types, because those declare integer constants. The
    // selector is an OpUndef, and the case value 1 is a literal inside OpSwitch, so the module has
    // an integer type but no constant of it.
    const std::string noInteger = std::string(header) + R"(
%10 = OpTypeVoid
%11 = OpTypeFunction %10
%12 = OpTypeInt 32 0
%14 = OpTypeFloat 32
%15 = OpTypePointer Output %14
%2 = OpVariable %15 Output
%16 = OpUndef %12
%1 = OpFunction %10 None %11
%30 = OpLabel
OpSelectionMerge %32 None
OpSwitch %16 %31 1 %31
%31 = OpLabel
OpBranch %32
%32 = OpLabel
OpReturn
OpFunctionEnd
)";
    EXPECT_EQ(parseMessage(assemble(noInteger)),
              "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
              "automatically is not supported yet.\n");

    // %40 takes %41 from the continue block, and %41 is computed from %40. Each needs the other
    // first, so no order with dependencies first exists.
    const std::string loop = std::string(header) + types + R"(
%1 = OpFunction %10 None %11
%30 = OpLabel
OpBranch %31
%31 = OpLabel
%40 = OpPhi %12 %22 %30 %41 %33
OpLoopMerge %34 %33 None
OpBranch %32
%32 = OpLabel
%41 = OpIAdd %12 %40 %22
%42 = OpULessThan %13 %41 %20
OpBranchConditional %42 %33 %34
%33 = OpLabel
OpBranch %31
%34 = OpLabel
OpReturn
OpFunctionEnd
)";
    EXPECT_EQ(parseMessage(assemble(loop)),
              "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from loop "
              "operations).\n");
}

TEST(SpirvAnalysis, orders_dependencies_first_and_keeps_file_order_within_a_depth) {
    const std::vector<uint32_t> words = assemble(cycleTypeModule());
    const SpirvShader shader = analysed(words);
    // The inverse of shader.order: order gives the instruction at a rank, position the rank of an
    // instruction.
    std::vector<uint32_t> position(shader.instructions.size());
    for (uint32_t i = 0; i < shader.order.size(); i++) position[shader.order[i]] = i;
    for (uint32_t from = 0; from < shader.instructions.size(); from++) {
        // The dependents of an instruction form a linked list through shader.edges, ended by
        // SpirvShader::none. Each edge has to lead to an instruction of a higher rank.
        for (uint32_t edge = shader.instructions[from].dependents; edge != SpirvShader::none;
             edge = shader.edges[edge].next) {
            EXPECT_LT(position[from], position[shader.edges[edge].target]);
        }
    }
    // The three constants 20, 3 and 2 depend only on the integer type: same depth, file order.
    const uint32_t c20 = shader.definition(20);
    EXPECT_EQ(position[shader.definition(21)], position[c20] + 1);
    EXPECT_EQ(position[shader.definition(22)], position[c20] + 2);
    EXPECT_EQ(shader.switchConstant, 20u);
    // The table is indexed by SpecId, so the single SpecId 1 gives two slots, with slot 0 unused
    // by this module.
    ASSERT_EQ(shader.specIds.size(), 2u);
    EXPECT_EQ(shader.specIds[1].constant, shader.definition(3));
}

TEST(SpirvSpecialisation, folds_a_branch_on_the_cycle_type_to_the_side_it_takes) {
    const std::vector<uint32_t> words = assemble(cycleTypeModule());
    const SpirvShader shader = analysed(words);
    std::vector<uint32_t> output;
    // The module computes (omH >> 20) & 3 and compares it with 2. For cycle type 2 the constant is
    // 0x200000, which gives 2 and keeps the store of %100; 1 and 0 fail the comparison and keep
    // %101.
    for (const auto& [cycleType, kept] : {std::pair{2u, 100u}, std::pair{1u, 101u}, std::pair{0u, 101u}}) {
        const SpecConstant omH{1, {cycleType << 20}};
        ASSERT_TRUE(SpirvOptimizer::run(shader, &omH, 1, output, true));
        // Checked before the census, which relies on the instruction lengths being right.
        ASSERT_TRUE(valid(output));
        const Census census(output);
        // With the condition known, the branch and its merge instruction both go. The names go
        // too, although they have nothing to do with the constant.
        EXPECT_EQ(census.count(spv::Op::OpSelectionMerge), 0u);
        EXPECT_EQ(census.count(spv::Op::OpBranchConditional), 0u);
        EXPECT_EQ(census.count(spv::Op::OpSpecConstant), 0u);
        EXPECT_EQ(census.count(spv::Op::OpName), 0u);
        EXPECT_EQ(census.specIds, 0u);
        // One side's store and the phi, left with that side's value only.
        EXPECT_EQ(census.stores, (std::vector<uint32_t>{kept, 37}));
        EXPECT_EQ(census.count(spv::Op::OpPhi), 1u);
        EXPECT_LT(output.size(), words.size());
    }
}

TEST(SpirvSpecialisation, without_optimising_patches_the_constants_and_keeps_the_rest) {
    const std::vector<uint32_t> words = assemble(cycleTypeModule());
    const SpirvShader shader = analysed(words);
    std::vector<uint32_t> output;
    // No constant of the module has SpecId 7. The value is ignored without an error, and the
    // output equals the input word for word.
    const SpecConstant unknown{7, {1}};
    ASSERT_TRUE(SpirvOptimizer::run(shader, &unknown, 1, output, false));
    EXPECT_EQ(output, words);

    // Even without optimising, the specialisation constant and its SpecId decoration are gone from
    // the output, while the name, the branch and the phi stay.
    const SpecConstant omH{1, {2u << 20}};
    ASSERT_TRUE(SpirvOptimizer::run(shader, &omH, 1, output, false));
    ASSERT_TRUE(valid(output));
    const Census census(output);
    EXPECT_EQ(census.count(spv::Op::OpName), 1u);
    EXPECT_EQ(census.count(spv::Op::OpBranchConditional), 1u);
    EXPECT_EQ(census.count(spv::Op::OpSpecConstant), 0u);
    EXPECT_EQ(census.specIds, 0u);
    EXPECT_EQ(census.count(spv::Op::OpPhi), 1u);
}

TEST(SpirvSpecialisation, a_switch_on_a_known_selector_without_a_match_goes_to_its_default) {
    // Case 1 stores %100, case 2 stores %101 and the default stores %102, so the one stored id
    // tells which target was taken.
    const std::string text = std::string(header) + "OpDecorate %3 SpecId 0\n" + types + R"(
%3 = OpSpecConstant %12 9
%1 = OpFunction %10 None %11
%30 = OpLabel
OpSelectionMerge %34 None
OpSwitch %3 %33 1 %31 2 %32
%31 = OpLabel
OpStore %2 %100
OpBranch %34
%32 = OpLabel
OpStore %2 %101
OpBranch %34
%33 = OpLabel
OpStore %2 %102
OpBranch %34
%34 = OpLabel
OpReturn
OpFunctionEnd
)";
    const std::vector<uint32_t> words = assemble(text);
    const SpirvShader shader = analysed(words);
    std::vector<uint32_t> output;
    // 9 equals neither case and reaches the default; 2 shows that a matching case still wins over
    // it.
    for (const auto& [selector, kept] : {std::pair{9u, 102u}, std::pair{2u, 101u}}) {
        const SpecConstant constant{0, {selector}};
        ASSERT_TRUE(SpirvOptimizer::run(shader, &constant, 1, output, true));
        ASSERT_TRUE(valid(output));
        const Census census(output);
        EXPECT_EQ(census.stores, std::vector<uint32_t>{kept});
        // Unlike a conditional branch on a known value, the switch stays together with its merge
        // instruction; what disappears is the stores of the targets not taken.
        EXPECT_EQ(census.count(spv::Op::OpSwitch), 1u);
        EXPECT_EQ(census.count(spv::Op::OpSelectionMerge), 1u);
    }
}

TEST(SpirvSpecialisation, failures_print_why_and_hand_on_no_words) {
    // %20 is a plain OpConstant that carries a SpecId. The analysis accepts this, so the refusal
    // comes only when a value is given for it; 43 in the expected message is the opcode of
    // OpConstant.
    const std::string text = std::string(header) + "OpDecorate %20 SpecId 0\nOpDecorate %3 SpecId 1\n" + types +
                             "%3 = OpSpecConstant %12 0\n" + emptyMain;
    const std::vector<uint32_t> words = assemble(text);
    const SpirvShader shader = analysed(words);
    // Filled beforehand so that the check for emptiness proves that a failed run clears old words.
    std::vector<uint32_t> output = {1, 2, 3};
    const SpecConstant onConstant{0, {5}};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SpirvOptimizer::run(shader, &onConstant, 1, output, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Optimization error. Can't patch opCode 43.\n");
    EXPECT_TRUE(output.empty());

    // %3 is a 32-bit integer and takes one word, so two values do not fit it.
    const SpecConstant twoValues{1, {5, 6}};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SpirvOptimizer::run(shader, &twoValues, 1, output, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Optimization error. Value count for specialization constant 1 differs from the expected size.\n");
    EXPECT_TRUE(output.empty());
}

// Descriptions that reach every cycle type, blender, combiner and flag pattern the shaders branch on.
std::vector<ShaderDescription> descriptionCorpus() {
    // Each row is run against each of the six raster modules in the test below, which makes 36
    // specialisations for these six rows. The empty row stands for a default description.
    return {
        {},
        {0xFCFFFFFFu, 0xFFFDF6FBu, 0x00000000u, 0x00000000u, 0x00000008u},         // G_CC_PRIMITIVE
        {0xFCFFFFFFu, 0xFFFE793Cu, 0x0F0A4000u, 0x00000000u, 0x0002000Au},         // G_CC_SHADE, 1 cycle
        {0xFC121824u, 0xFF33FFFFu, 0x00552078u, 0x00102C00u, 0x8003FE69u},         // two cycles, textures
        {0xFCFFFFFFu, 0xFFFFFFFFu, 0x00504341u, 0x00200000u, 0x10000001u},         // copy
        {0xFC26A004u, 0x1F1093FFu, 0x05554B50u | 0x3u, 0x00100000u, 0xEFFFFFFFu},  // approximations, LOD
    };
}

TEST(SpirvSpecialisation, every_specialisable_module_specialises_to_a_valid_smaller_module) {
    // A fixed list: a new specialisable module is tested only once it is added here.
    const ShaderModule modules[] = {ShaderModule::rasterVS,     ShaderModule::rasterFlatVS,
                                    ShaderModule::rasterPS,     ShaderModule::rasterMSPS,
                                    ShaderModule::rasterFlatPS, ShaderModule::rasterFlatMSPS};
    std::vector<uint32_t> output;
    for (ShaderModule module : modules) {
        const std::span<const uint32_t> words = embeddedShader(module).spirv;
        // Parsed once per module and reused for the whole corpus, so a run must not depend on what
        // an earlier run did with the same analysis.
        SpirvShader shader;
        ASSERT_TRUE(shader.parse(words.data(), words.size_bytes())) << embeddedShader(module).name;
        for (const ShaderDescription& d : descriptionCorpus()) {
            // The first number is the SpecId, so this list ties SpecIds 0 to 4 to the fields of
            // the description. It has to agree with the ids the raster shaders declare; omH is 1
            // here as in the hand-written module.
            const SpecConstant constants[] = {{0, {d.omL}}, {1, {d.omH}}, {2, {d.ccL}}, {3, {d.ccH}}, {4, {d.flags}}};
            ASSERT_TRUE(SpirvOptimizer::run(shader, constants, 5, output, true)) << embeddedShader(module).name;
            // Validated under the rules of Vulkan 1.0, which add to the universal ones used for
            // the assembled modules.
            ASSERT_TRUE(valid(output, SPV_ENV_VULKAN_1_0)) << embeddedShader(module).name;
            const Census census(output);
            EXPECT_EQ(census.count(spv::Op::OpSpecConstant), 0u);
            EXPECT_EQ(census.specIds, 0u);
            EXPECT_EQ(census.count(spv::Op::OpName) + census.count(spv::Op::OpMemberName), 0u);
            // An equal size passes too; only growth fails.
            EXPECT_LE(output.size(), words.size());
        }
    }
}

}  // namespace
}  // namespace Zorv
