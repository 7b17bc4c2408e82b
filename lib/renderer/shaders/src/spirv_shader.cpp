/*
 * Reads a SPIR-V binary into an instruction list, links the instructions into a dependency graph
 * and derives an order that puts an instruction after those it depends on. The three stages run in
 * a fixed order, since the graph needs the finished table of result IDs and the sort needs the
 * finished edges. They share the object's vectors and refer to entries by index, so growing a
 * vector breaks no link. A stage that fails prints its reason to stderr and stops the ones after
 * it. Which opcodes are accepted, and where their ID operands sit, is decided by tables here.
 */
#include "zorv/spirv_shader.h"

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp11>

#include <algorithm>
#include <array>
#include <cstdio>

namespace Zorv {

namespace {

using spv::Op;

// Compared as a whole word in host byte order, so a module stored in the opposite byte order is
// rejected as well.
constexpr uint32_t magicNumber = 0x07230203u;
// The SPIR-V version word holds the major number in bits 16 to 23 and the minor number in bits 8
// to 15, so 0x10600 is version 1.6.
constexpr uint32_t maxVersion = 0x10600u;

struct OpcodeName {
    uint32_t opcode;
    const char* name;
};

// Entries must be in ascending opcode order, because spirvOpcodeName finds them by binary search.
constexpr OpcodeName opcodeNames[] = {
#include "spirv_opcode_names.inc"
};

// Opcodes that buildGraph accepts; one outside this list makes the whole module fail. A new entry
// that takes IDs also needs a case in operandLayout, and one that refers to labels needs handling
// in buildGraph.
constexpr Op supportedOpcodes[] = {
    Op::OpUndef, Op::OpSource, Op::OpName, Op::OpMemberName, Op::OpExtension, Op::OpExtInstImport, Op::OpExtInst,
    Op::OpMemoryModel, Op::OpEntryPoint, Op::OpExecutionMode, Op::OpCapability, Op::OpTypeVoid, Op::OpTypeBool,
    Op::OpTypeInt, Op::OpTypeFloat, Op::OpTypeVector, Op::OpTypeMatrix, Op::OpTypeImage, Op::OpTypeSampler,
    Op::OpTypeSampledImage, Op::OpTypeArray, Op::OpTypeRuntimeArray, Op::OpTypeStruct, Op::OpTypePointer,
    Op::OpTypeFunction, Op::OpConstantTrue, Op::OpConstantFalse, Op::OpConstant, Op::OpConstantComposite,
    Op::OpConstantNull, Op::OpSpecConstant, Op::OpFunction, Op::OpFunctionParameter, Op::OpFunctionEnd,
    Op::OpFunctionCall, Op::OpVariable, Op::OpLoad, Op::OpStore, Op::OpAccessChain, Op::OpDecorate,
    Op::OpMemberDecorate, Op::OpVectorShuffle, Op::OpCompositeConstruct, Op::OpCompositeExtract,
    Op::OpCompositeInsert, Op::OpCopyObject, Op::OpTranspose, Op::OpSampledImage, Op::OpImageSampleImplicitLod,
    Op::OpImageSampleExplicitLod, Op::OpImageSampleDrefImplicitLod, Op::OpImageSampleDrefExplicitLod,
    Op::OpImageSampleProjImplicitLod, Op::OpImageSampleProjExplicitLod, Op::OpImageSampleProjDrefImplicitLod,
    Op::OpImageSampleProjDrefExplicitLod, Op::OpImageFetch, Op::OpImageGather, Op::OpImageDrefGather,
    Op::OpImageRead, Op::OpImageWrite, Op::OpImage, Op::OpImageQuerySizeLod, Op::OpImageQueryLevels,
    Op::OpConvertFToU, Op::OpConvertFToS, Op::OpConvertSToF, Op::OpConvertUToF, Op::OpBitcast, Op::OpSNegate,
    Op::OpFNegate, Op::OpIAdd, Op::OpFAdd, Op::OpISub, Op::OpFSub, Op::OpIMul, Op::OpFMul, Op::OpUDiv, Op::OpSDiv,
    Op::OpFDiv, Op::OpUMod, Op::OpSRem, Op::OpSMod, Op::OpFRem, Op::OpFMod, Op::OpVectorTimesScalar,
    Op::OpMatrixTimesScalar, Op::OpVectorTimesMatrix, Op::OpMatrixTimesVector, Op::OpMatrixTimesMatrix,
    Op::OpOuterProduct, Op::OpDot, Op::OpIAddCarry, Op::OpISubBorrow, Op::OpUMulExtended, Op::OpSMulExtended,
    Op::OpAny, Op::OpAll, Op::OpLogicalEqual, Op::OpLogicalNotEqual, Op::OpLogicalOr, Op::OpLogicalAnd,
    Op::OpLogicalNot, Op::OpSelect, Op::OpIEqual, Op::OpINotEqual, Op::OpUGreaterThan, Op::OpSGreaterThan,
    Op::OpUGreaterThanEqual, Op::OpSGreaterThanEqual, Op::OpULessThan, Op::OpSLessThan, Op::OpULessThanEqual,
    Op::OpSLessThanEqual, Op::OpFOrdEqual, Op::OpFUnordEqual, Op::OpFOrdNotEqual, Op::OpFUnordNotEqual,
    Op::OpFOrdLessThan, Op::OpFUnordLessThan, Op::OpFOrdGreaterThan, Op::OpFUnordGreaterThan,
    Op::OpFOrdLessThanEqual, Op::OpFUnordLessThanEqual, Op::OpFOrdGreaterThanEqual, Op::OpFUnordGreaterThanEqual,
    Op::OpShiftRightLogical, Op::OpShiftRightArithmetic, Op::OpShiftLeftLogical, Op::OpBitwiseOr,
    Op::OpBitwiseXor, Op::OpBitwiseAnd, Op::OpNot, Op::OpBitFieldInsert, Op::OpBitFieldSExtract,
    Op::OpBitFieldUExtract, Op::OpBitReverse, Op::OpBitCount, Op::OpDPdx, Op::OpDPdy, Op::OpFwidth, Op::OpPhi,
    Op::OpLoopMerge, Op::OpSelectionMerge, Op::OpLabel, Op::OpBranch, Op::OpBranchConditional, Op::OpSwitch,
    Op::OpKill, Op::OpReturn, Op::OpReturnValue, Op::OpUnreachable, Op::OpCopyLogical};
// Adding or removing an opcode stops the build until this count is changed to match.
static_assert(std::size(supportedOpcodes) == 153);

// OpCopyLogical has the highest value in the list, 400, which gives a table of 401 entries.
// Listing a higher opcode means basing the limit on that one, otherwise filling the table indexes
// past its end and the constant expression does not compile.
constexpr uint32_t opcodeLimit = static_cast<uint32_t>(Op::OpCopyLogical) + 1;

// Built at compile time, so checking an opcode costs one array read instead of a search through
// the list.
constexpr std::array<bool, opcodeLimit> supportedTable = [] {
    std::array<bool, opcodeLimit> table{};
    for (Op op : supportedOpcodes) table[static_cast<uint32_t>(op)] = true;
    return table;
}();

// The range check has to come first: an opcode is 16 bits of file data and may lie far beyond the
// table.
bool supported(uint32_t opcode) { return opcode < opcodeLimit && supportedTable[opcode]; }

// HasResultAndType is declared by the SPIR-V header because SPV_ENABLE_UTILITY_CODE is defined
// before the include. It reports false for both on opcodes it does not know, so parseWords can
// call this before support has been checked.
void resultInfo(uint32_t opcode, bool& hasResult, bool& hasResultType) {
    spv::HasResultAndType(static_cast<Op>(opcode), &hasResult, &hasResultType);
}

}  // namespace

// lower_bound gives the first entry that is not below the opcode, which may be the end or a higher
// opcode, so both are ruled out before the name is used. The result is never null and can go
// straight into a message.
const char* spirvOpcodeName(uint32_t opcode) {
    const OpcodeName* end = std::end(opcodeNames);
    const OpcodeName* found = std::lower_bound(std::begin(opcodeNames), end, opcode,
                                               [](const OpcodeName& entry, uint32_t value) { return entry.opcode < value; });
    return found != end && found->opcode == opcode ? found->name : "Unknown";
}

// Positions are words counted from the start of the instruction, where word 0 holds length and
// opcode. Operands begin at word 1 without a result, at word 2 after a lone result ID and at word
// 3 after a result type and result ID. Result types and the labels of branches and phis are not
// reported here; buildGraph adds edges for those itself.
SpirvShader::OperandLayout SpirvShader::operandLayout(uint32_t opcode) {
    // skip is the position of a literal among the operands, counted from first and starting at
    // one, with zero for none. OpExtInst passes first 3 and skip 2, which is word 4, its
    // instruction number. Note that stride comes last in this parameter list but before skip in
    // the aggregate.
    auto layout = [](uint32_t first, uint32_t count, uint32_t skip = 0, bool skipString = false, uint32_t stride = 1) {
        return OperandLayout{true, first, count, stride, skip, skipString};
    };
    switch (static_cast<Op>(opcode)) {
        case Op::OpExecutionMode:
        case Op::OpDecorate:
        case Op::OpMemberDecorate:
        case Op::OpBranchConditional:
        case Op::OpSwitch:
        case Op::OpReturnValue:
            // For OpBranchConditional and OpSwitch this is the condition or selector; their
            // remaining words are labels and literals.
            return layout(1, 1);
        case Op::OpStore:
            return layout(1, 2);
        case Op::OpImageWrite:
            // Image, coordinate and texel are words 1 to 3. Word 4 is the optional image operands
            // mask, a literal, and the words after it are IDs again.
            return layout(1, allOperands, 4);
        case Op::OpEntryPoint:
            // The function ID is word 2 and the name starts at word 3. The name is a string of
            // varying length, so skipping a single word would not reach the interface IDs behind
            // it.
            return layout(2, allOperands, 2, true);
        case Op::OpTypeVector:
        case Op::OpTypeImage:
        case Op::OpTypeSampledImage:
        case Op::OpTypeRuntimeArray:
            return layout(2, 1);
        case Op::OpTypeArray:
            return layout(2, 2);
        case Op::OpTypeStruct:
        case Op::OpTypeFunction:
            return layout(2, allOperands);
        case Op::OpExtInst:
            return layout(3, allOperands, 2);
        case Op::OpTypePointer:
        case Op::OpLoad:
        case Op::OpCompositeExtract:
        case Op::OpCopyObject:
        case Op::OpTranspose:
        case Op::OpImage:
        case Op::OpImageQueryLevels:
        case Op::OpConvertFToU:
        case Op::OpConvertFToS:
        case Op::OpConvertSToF:
        case Op::OpConvertUToF:
        case Op::OpBitcast:
        case Op::OpSNegate:
        case Op::OpFNegate:
        case Op::OpAny:
        case Op::OpAll:
        case Op::OpLogicalNot:
        case Op::OpNot:
        case Op::OpBitReverse:
        case Op::OpBitCount:
        case Op::OpDPdx:
        case Op::OpDPdy:
        case Op::OpFwidth:
        case Op::OpCopyLogical:
            // OpTypePointer has no result type, but its storage class fills word 2, so the pointee
            // type also lands on word 3. The count of one keeps the literal indices of
            // OpCompositeExtract from being read as IDs.
            return layout(3, 1);
        case Op::OpVectorShuffle:
        case Op::OpCompositeInsert:
        case Op::OpSampledImage:
        case Op::OpImageQuerySizeLod:
        case Op::OpIAdd:
        case Op::OpFAdd:
        case Op::OpISub:
        case Op::OpFSub:
        case Op::OpIMul:
        case Op::OpFMul:
        case Op::OpUDiv:
        case Op::OpSDiv:
        case Op::OpFDiv:
        case Op::OpUMod:
        case Op::OpSRem:
        case Op::OpSMod:
        case Op::OpFRem:
        case Op::OpFMod:
        case Op::OpVectorTimesScalar:
        case Op::OpMatrixTimesScalar:
        case Op::OpVectorTimesMatrix:
        case Op::OpMatrixTimesVector:
        case Op::OpMatrixTimesMatrix:
        case Op::OpOuterProduct:
        case Op::OpDot:
        case Op::OpIAddCarry:
        case Op::OpISubBorrow:
        case Op::OpUMulExtended:
        case Op::OpSMulExtended:
        case Op::OpLogicalEqual:
        case Op::OpLogicalNotEqual:
        case Op::OpLogicalOr:
        case Op::OpLogicalAnd:
        case Op::OpIEqual:
        case Op::OpINotEqual:
        case Op::OpUGreaterThan:
        case Op::OpSGreaterThan:
        case Op::OpUGreaterThanEqual:
        case Op::OpSGreaterThanEqual:
        case Op::OpULessThan:
        case Op::OpSLessThan:
        case Op::OpULessThanEqual:
        case Op::OpSLessThanEqual:
        case Op::OpFOrdEqual:
        case Op::OpFUnordEqual:
        case Op::OpFOrdNotEqual:
        case Op::OpFUnordNotEqual:
        case Op::OpFOrdLessThan:
        case Op::OpFUnordLessThan:
        case Op::OpFOrdGreaterThan:
        case Op::OpFUnordGreaterThan:
        case Op::OpFOrdLessThanEqual:
        case Op::OpFUnordLessThanEqual:
        case Op::OpFOrdGreaterThanEqual:
        case Op::OpFUnordGreaterThanEqual:
        case Op::OpShiftRightLogical:
        case Op::OpShiftRightArithmetic:
        case Op::OpShiftLeftLogical:
        case Op::OpBitwiseOr:
        case Op::OpBitwiseXor:
        case Op::OpBitwiseAnd:
            // OpVectorShuffle and OpCompositeInsert carry literal indices after their two IDs, so
            // the count must stay at two for them.
            return layout(3, 2);
        case Op::OpSelect:
        case Op::OpBitFieldSExtract:
        case Op::OpBitFieldUExtract:
            return layout(3, 3);
        case Op::OpBitFieldInsert:
            return layout(3, 4);
        case Op::OpConstantComposite:
        case Op::OpFunctionCall:
        case Op::OpAccessChain:
        case Op::OpCompositeConstruct:
            return layout(3, allOperands);
        case Op::OpImageSampleImplicitLod:
        case Op::OpImageSampleExplicitLod:
        case Op::OpImageSampleProjImplicitLod:
        case Op::OpImageSampleProjExplicitLod:
        case Op::OpImageFetch:
        case Op::OpImageRead:
            // Image and coordinate are words 3 and 4, which puts the literal image operands mask
            // on word 5, the third operand.
            return layout(3, allOperands, 3);
        case Op::OpImageSampleDrefImplicitLod:
        case Op::OpImageSampleDrefExplicitLod:
        case Op::OpImageSampleProjDrefImplicitLod:
        case Op::OpImageSampleProjDrefExplicitLod:
        case Op::OpImageGather:
        case Op::OpImageDrefGather:
            // A depth reference or gather component comes before the mask here and moves it to
            // word 6, the fourth operand.
            return layout(3, allOperands, 4);
        case Op::OpFunction:
        case Op::OpVariable:
            // Word 3 is a literal, the function control or the storage class. Word 4 is the
            // function type, or the initializer that an OpVariable may leave out.
            return layout(4, 1);
        case Op::OpPhi:
            // Values and parent labels alternate from word 3 on, so a stride of 2 picks out the
            // values. The parents get their edges in buildGraph.
            return layout(3, allOperands, 0, false, 2);
        default:
            // A supported opcode without a case reports no operands. OpName ends up here, so a
            // debug name gets no edge to the ID it names.
            return supported(opcode) ? OperandLayout{true, 0, 0, 1, 0, false} : OperandLayout{};
    }
}

// Clears the results of an earlier call first, so one object can parse several modules. The data
// is not copied: words points into the caller's buffer, which must stay alive and unchanged for as
// long as the instructions are read. After a failure the vectors may be partly filled, so they
// should be used only when this returns true.
bool SpirvShader::parse(const void* data, size_t byteSize) {
    words = nullptr;
    wordCount = 0;
    instructions.clear();
    edges.clear();
    results.clear();
    inDegrees.clear();
    outDegrees.clear();
    order.clear();
    specIds.clear();
    decorations.clear();
    phis.clear();
    switchConstant = none;
    return parseWords(data, byteSize) && buildGraph() && sortInstructions();
}

// Records where instructions start and which one defines each ID, without looking at operands. An
// operand may refer to an ID defined later in the file, so references can be resolved only once
// this pass is complete.
bool SpirvShader::parseWords(const void* data, size_t byteSize) {
    if (byteSize < headerWords * sizeof(uint32_t)) {
        std::fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    words = static_cast<const uint32_t*>(data);
    // Rounds down, so up to three trailing bytes are ignored.
    wordCount = static_cast<uint32_t>(byteSize / sizeof(uint32_t));
    if (words[0] != magicNumber) {
        std::fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > maxVersion) {
        std::fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n",
                     maxVersion);
        return false;
    }
    // The header's bound is greater than the IDs in use, so a plain vector indexed by ID replaces
    // a map. Entries left at none mark IDs that no instruction defines.
    const uint32_t bound = words[3];
    results.assign(bound, none);
    for (uint32_t word = headerWords; word < wordCount;) {
        const uint32_t opcode = opcodeOf(words[word]);
        const uint32_t length = lengthOf(words[word]);
        // A zero length would keep the loop on the same word forever. Subtracting is fine because
        // word is below wordCount here, while adding length to word could wrap.
        if (length == 0 || length > wordCount - word) {
            std::fprintf(stderr, "SPIR-V Parsing error. Invalid instruction length at word %u.\n", word);
            return false;
        }
        bool hasResult = false;
        bool hasResultType = false;
        resultInfo(opcode, hasResult, hasResultType);
        const uint32_t index = static_cast<uint32_t>(instructions.size());
        if (hasResult) {
            // The result ID follows the result type when there is one. An instruction too short to
            // hold it yields none and fails the bound check below.
            const uint32_t resultWord = hasResultType ? 2 : 1;
            const uint32_t id = resultWord < length ? words[word + resultWord] : none;
            if (id >= bound) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            results[id] = index;
        }
        if (opcode == static_cast<uint32_t>(Op::OpDecorate) || opcode == static_cast<uint32_t>(Op::OpMemberDecorate)) {
            decorations.push_back(index);
        } else if (opcode == static_cast<uint32_t>(Op::OpPhi)) {
            phis.push_back(index);
        }
        // The index was taken before this push and so names the new entry. none starts it with an
        // empty list of dependents.
        instructions.push_back({word, none});
        word += length;
    }
    return true;
}

// Puts the new edge at the head of the list that starts in the instruction. If the first two edges
// run from 5 to 8 and then to 9, edges[0] is {8, none}, edges[1] is {9, 0} and instruction 5
// starts at edge 1, so its dependents are visited newest first.
void SpirvShader::addEdge(uint32_t from, uint32_t to) {
    edges.push_back({to, instructions[from].dependents});
    instructions[from].dependents = static_cast<uint32_t>(edges.size() - 1);
}

// Turns an ID into the index of its defining instruction, telling an ID outside the bound from one
// that nothing defines. outOfBoundMessage is used as a printf format and must contain exactly one
// %u.
bool SpirvShader::checkedDefinition(uint32_t id, const char* outOfBoundMessage, uint32_t& instruction) const {
    if (id >= results.size()) {
        std::fprintf(stderr, outOfBoundMessage, id);
        return false;
    }
    instruction = results[id];
    if (instruction == none) {
        std::fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
        return false;
    }
    return true;
}

// Adds edges that run from what must come first to what depends on it. An instruction using the
// same ID twice gets two edges, which is harmless because the sort counts and removes them alike.
bool SpirvShader::buildGraph() {
    bool hasSwitch = false;
    for (uint32_t index = 0; index < instructions.size(); index++) {
        const uint32_t word = instructions[index].word;
        const uint32_t opcode = opcodeOf(words[word]);
        const uint32_t length = lengthOf(words[word]);
        const Op op = static_cast<Op>(opcode);
        if (!supported(opcode)) {
            std::fprintf(stderr, "%s is not supported yet.\n", spirvOpcodeName(opcode));
            return false;
        }
        // An operand word the instruction is too short to hold reads as an invalid ID.
        auto operand = [&](uint32_t at) { return at < length ? words[word + at] : none; };

        bool hasResult = false;
        bool hasResultType = false;
        resultInfo(opcode, hasResult, hasResultType);
        if (hasResultType) {
            uint32_t type = none;
            if (!checkedDefinition(operand(1), "SPIR-V Parsing error. Invalid Type ID: %u.\n", type)) return false;
            addEdge(type, index);
            // Remembers the result ID, not the instruction index, of the first OpConstant of
            // integer type. Specialization constants have their own opcode and do not qualify.
            if (op == Op::OpConstant && switchConstant == none && opcodeOf(words[instructions[type].word]) == static_cast<uint32_t>(Op::OpTypeInt)) {
                switchConstant = operand(2);
            }
        }

        bool operandsValid = true;
        forEachIdOperand(words, word, [&](uint32_t at) {
            uint32_t definer = none;
            // The callback cannot end the iteration, so after a failure the remaining operands are
            // passed over and one message is printed.
            if (!operandsValid) return;
            // Here at is an index into the whole module, whereas the operand helper takes an
            // offset within the instruction.
            if (!checkedDefinition(words[at], "SPIR-V Parsing error. Invalid Operand ID: %u.\n", definer)) {
                operandsValid = false;
                return;
            }
            addEdge(definer, index);
        });
        if (!operandsValid) return false;

        // With toLabel the label sorts after this instruction, as for a branch and its target.
        // Without it the label sorts first, as a phi needs for its parent blocks.
        auto addLabelEdge = [&](uint32_t at, const char* message, bool toLabel) {
            uint32_t label = none;
            if (!checkedDefinition(operand(at), message, label)) return false;
            if (toLabel) {
                addEdge(index, label);
            } else {
                addEdge(label, index);
            }
            return true;
        };
        constexpr const char* invalidOperand = "SPIR-V Parsing error. Invalid Operand ID: %u.\n";
        switch (op) {
            case Op::OpPhi:
                // A phi of length 7 has values at words 3 and 5 and parents at words 4 and 6, so
                // the loop starts at 4 and steps by 2.
                for (uint32_t at = 4; at < length; at += 2) {
                    if (!addLabelEdge(at, "SPIR-V Parsing error. Invalid Parent ID: %u.\n", false)) return false;
                }
                break;
            case Op::OpLoopMerge:
                // Word 1 is the merge block and word 2 the continue target.
                if (!addLabelEdge(1, invalidOperand, true) || !addLabelEdge(2, invalidOperand, true)) return false;
                break;
            case Op::OpSelectionMerge:
            case Op::OpBranch:
                if (!addLabelEdge(1, invalidOperand, true)) return false;
                break;
            case Op::OpBranchConditional:
                if (!addLabelEdge(2, invalidOperand, true) || !addLabelEdge(3, invalidOperand, true)) return false;
                break;
            case Op::OpSwitch:
                hasSwitch = true;
                // Word 2 is the default label. After it come pairs of a literal, taken as one
                // word, and a label, which puts the case labels at words 4, 6, 8 and so on.
                if (!addLabelEdge(2, invalidOperand, true)) return false;
                for (uint32_t at = 4; at < length; at += 2) {
                    if (!addLabelEdge(at, invalidOperand, true)) return false;
                }
                break;
            case Op::OpDecorate:
                if (operand(2) == static_cast<uint32_t>(spv::Decoration::SpecId)) {
                    uint32_t target = none;
                    if (!checkedDefinition(operand(1), invalidOperand, target)) return false;
                    const uint32_t specId = operand(3);
                    // Must precede the resize below, since the ID read from the module sets the
                    // size of the vector.
                    if (specId > maxSpecId) {
                        std::fprintf(stderr, "SPIR-V Parsing error. SpecId %u is above %u.\n", specId, maxSpecId);
                        return false;
                    }
                    // specIds is indexed by SpecId itself: a first SpecId of 7 grows it to 8
                    // entries, and the gaps hold default entries. Each filled entry pairs the
                    // decorated instruction with the decoration.
                    if (specIds.size() <= specId) specIds.resize(specId + 1);
                    specIds[specId] = {target, index};
                }
                break;
            default:
                break;
        }
    }
    // Checked after the loop, so it does not matter whether the constant or the switch comes first
    // in the file.
    if (hasSwitch && switchConstant == none) {
        std::fprintf(stderr,
                     "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                     "automatically is not supported yet.\n");
        return false;
    }
    return true;
}

// Finds a topological order first, which also reveals cycles, then uses it to compute depths and
// sorts by those. A module without instructions succeeds with an empty order.
bool SpirvShader::sortInstructions() {
    const size_t count = instructions.size();
    inDegrees.assign(count, 0);
    outDegrees.assign(count, 0);
    for (uint32_t from = 0; from < count; from++) {
        for (uint32_t edge = instructions[from].dependents; edge != none; edge = edges[edge].next) {
            inDegrees[edges[edge].target]++;
            outDegrees[from]++;
        }
    }

    // The sort counts this copy down to zero, while inDegrees keeps the full counts.
    std::vector<uint32_t> remaining = inDegrees;
    std::vector<uint32_t> stack;
    std::vector<uint32_t> provisional;
    provisional.reserve(count);
    for (uint32_t index = 0; index < count; index++) {
        if (remaining[index] == 0) stack.push_back(index);
    }
    while (!stack.empty()) {
        const uint32_t top = stack.back();
        stack.pop_back();
        provisional.push_back(top);
        for (uint32_t edge = instructions[top].dependents; edge != none; edge = edges[edge].next) {
            if (--remaining[edges[edge].target] == 0) stack.push_back(edges[edge].target);
        }
    }
    // Instructions on a cycle, and those behind it, never reach zero remaining edges and so are
    // missing from the list.
    if (provisional.size() < count) {
        std::fprintf(stderr,
                     "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly "
                     "from loop operations).\n");
        return false;
    }

    // Depth is the longest path from an instruction without dependencies. Walking in provisional
    // order makes depth[from] final before it is passed on; in file order a later edge could still
    // raise it.
    std::vector<uint32_t> depth(count, 0);
    uint32_t maxDepth = 0;
    for (uint32_t from : provisional) {
        for (uint32_t edge = instructions[from].dependents; edge != none; edge = edges[edge].next) {
            uint32_t& target = depth[edges[edge].target];
            target = std::max(target, depth[from] + 1);
            maxDepth = std::max(maxDepth, target);
        }
    }
    // By depth, then by index: a counting sort keeps the file order within a depth.
    std::vector<uint32_t> starts(static_cast<size_t>(maxDepth) + 2, 0);
    // Counts go one slot up so that the running sum turns starts[d] into the first position for
    // depth d. Depths {0, 1, 0, 2} count to {0, 2, 1, 1}, sum to {0, 2, 3, 4} and give the order
    // {0, 2, 1, 3}.
    for (uint32_t d : depth) starts[d + 1]++;
    for (size_t d = 1; d < starts.size(); d++) starts[d] += starts[d - 1];
    order.resize(count);
    for (uint32_t index = 0; index < count; index++) order[starts[depth[index]]++] = index;
    return true;
}

}  // namespace Zorv
