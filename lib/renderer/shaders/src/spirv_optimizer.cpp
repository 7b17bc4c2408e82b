/*
 * Specialises a SPIR-V module: it sets the given constants and, when optimising, removes code
 * whose outcome they decide. A run copies the analysed words to the output, patches the constants,
 * evaluates results in the analysis's order while folding branches and switches, repairs phis and
 * finally closes the gaps. Until that last step removed words are overwritten with a marker, not
 * taken out, so the word offsets held in SpirvShader stay valid. Reference counts for blocks and
 * results decide what else goes along with a removal. The working state is one object per thread,
 * refilled on each run.
 */
#include "zorv/spirv_optimizer.h"

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp11>

#include <cstdio>

namespace Zorv {

namespace {

using spv::Op;

// Fills the words of a removed instruction. Read as a head word it would mean length 65535 and
// opcode 65535, so testing the first word is enough. The same value in a later word, such as an
// all-ones constant, is not mistaken for it.
constexpr uint32_t erased = 0xFFFFFFFFu;
constexpr uint32_t none = SpirvShader::none;

// unknown means not evaluated yet, variable means evaluated without a value to fold. evaluate()
// fails on an unknown operand outside OpPhi, but passes variable on.
enum class Resolution : uint32_t { unknown = 0, constant = 1, variable = 2 };

// The value counts only in the constant state. Booleans are held as 0 or 1 and integers as their
// raw 32 bits.
struct Evaluation {
    Resolution state = Resolution::unknown;
    uint32_t value = 0;
};

// removeBlock and terminatorAfter stop at these opcodes. If one that ends a block were missing,
// they would run on into the next block.
bool isTerminator(Op op) {
    switch (op) {
        case Op::OpBranch:
        case Op::OpBranchConditional:
        case Op::OpSwitch:
        case Op::OpKill:
        case Op::OpReturn:
        case Op::OpReturnValue:
        case Op::OpUnreachable:
            return true;
        default:
            return false;
    }
}

// One specialisation's working state. Lives for the thread, so its vectors only ever grow.
class Specialisation {
public:
    bool run(const SpirvShader& shader, const SpirvOptimizer::SpecConstant* constants, uint32_t constantCount,
             std::vector<uint32_t>& output, bool optimize);

private:
    bool patchConstant(const SpirvOptimizer::SpecConstant& constant);
    bool evaluate(uint32_t instruction);
    void foldBranch(uint32_t instruction, uint32_t word);
    void foldSwitch(uint32_t word);
    bool fixPhi(uint32_t instruction);
    void removeBlock(uint32_t label);
    void releaseOperands(std::vector<uint32_t>& ids);
    void erase(uint32_t instruction);
    void compact(bool optimize);

    bool isErased(uint32_t instruction) const { return (*out)[shader->instructions[instruction].word] == erased; }
    // These read the output, not the source words, so they see patched and folded instructions.
    // Test isErased first: on an erased instruction they return the marker's bits.
    uint32_t head(uint32_t instruction) const { return (*out)[shader->instructions[instruction].word]; }
    Op op(uint32_t instruction) const { return static_cast<Op>(SpirvShader::opcodeOf(head(instruction))); }
    uint32_t length(uint32_t instruction) const { return SpirvShader::lengthOf(head(instruction)); }
    uint32_t& at(uint32_t instruction, uint32_t offset) { return (*out)[shader->instructions[instruction].word + offset]; }
    // The first terminator at or after a label's instruction, or none.
    uint32_t terminatorAfter(uint32_t labelInstruction) const;

    const SpirvShader* shader = nullptr;
    std::vector<uint32_t>* out = nullptr;
    // Indexed by the label's instruction: how many branches, switches and merges still name the
    // block. Merges have to be counted, since removeBlock and foldBranch release them too.
    std::vector<uint32_t> blockReferences;
    // Indexed by the defining instruction: how many uses of its result are left.
    std::vector<uint32_t> uses;
    // Indexed by result id, unlike the two counters above.
    std::vector<Evaluation> evaluations;
    // Work list of fixPhi and the two folds. removeBlock has its own, collected, so calling it in
    // the middle of a fold does not disturb this one.
    std::vector<uint32_t> releases;
    std::vector<uint32_t> labelStack;
    std::vector<uint32_t> collected;
};

void Specialisation::erase(uint32_t instruction) {
    const uint32_t first = shader->instructions[instruction].word;
    // The length has to be read before the loop, whose first write destroys the head word.
    const uint32_t count = SpirvShader::lengthOf((*out)[first]);
    for (uint32_t i = 0; i < count; i++) (*out)[first + i] = erased;
}

// Turns one specialisation constant into an ordinary one. An id the shader doesn't have is ignored
// and counts as success. Giving the same id twice fails, because the second time the opcode is
// already patched and reaches the default case.
bool Specialisation::patchConstant(const SpirvOptimizer::SpecConstant& constant) {
    if (constant.specId >= shader->specIds.size()) return true;
    const SpirvShader::SpecIdEntry entry = shader->specIds[constant.specId];
    if (entry.constant == none) return true;
    const uint32_t instruction = entry.constant;
    switch (op(instruction)) {
        case Op::OpSpecConstantTrue:
        case Op::OpSpecConstantFalse: {
            const bool value = !constant.values.empty() && constant.values[0] != 0;
            const Op patched = value ? Op::OpConstantTrue : Op::OpConstantFalse;
            // The upper half of the head is the word count and stays; only the opcode changes. A
            // three-word OpSpecConstantTrue, 0x00030030, set to false becomes 0x0003002A.
            at(instruction, 0) = (head(instruction) & 0xFFFF0000u) | static_cast<uint32_t>(patched);
            break;
        }
        case Op::OpSpecConstant: {
            const uint32_t words = length(instruction);
            if (words < 4) {
                std::fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
                return false;
            }
            // Head, type and result take three words and the rest is the value. A 32-bit constant
            // has 4 words and needs 1 value, a 64-bit one has 5 and needs 2.
            if (constant.values.size() != words - 3) {
                std::fprintf(stderr,
                             "Optimization error. Value count for specialization constant %u differs from the "
                             "expected size.\n",
                             constant.specId);
                return false;
            }
            at(instruction, 0) = (head(instruction) & 0xFFFF0000u) | static_cast<uint32_t>(Op::OpConstant);
            for (uint32_t i = 0; i < constant.values.size(); i++) at(instruction, 3 + i) = constant.values[i];
            break;
        }
        default:
            std::fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", static_cast<uint32_t>(op(instruction)));
            return false;
    }
    // The SpecId decoration belongs only on specialisation constants, so it has to go once the
    // opcode is a plain one.
    erase(entry.decoration);
    return true;
}

uint32_t Specialisation::terminatorAfter(uint32_t labelInstruction) const {
    for (uint32_t i = labelInstruction; i < shader->instructions.size(); i++) {
        // foldBranch can leave the new branch in the merge's slot and erase the branch's own, so
        // gaps before the terminator are normal.
        if (isErased(i)) continue;
        if (isTerminator(op(i))) return i;
    }
    return none;
}

// Keeps only the pairs whose parent block still exists and still jumps to this phi's block. It
// works from the current output, so it can be repeated after more folding.
bool Specialisation::fixPhi(uint32_t instruction) {
    uint32_t block = none;
    // A phi doesn't name its own block, so the nearest label before it is looked up.
    for (uint32_t i = instruction; i-- > 0;) {
        if (!isErased(i) && op(i) == Op::OpLabel) {
            block = at(i, 1);
            break;
        }
    }
    if (block == none) {
        std::fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }
    const uint32_t oldLength = length(instruction);
    uint32_t kept = 0;
    releases.clear();
    for (uint32_t pair = 3; pair + 1 < oldLength; pair += 2) {
        const uint32_t value = at(instruction, pair);
        const uint32_t parent = at(instruction, pair + 1);
        const uint32_t parentLabel = shader->definition(parent);
        bool reaches = false;
        // A parent can survive and still no longer lead here, when its branch was folded the other
        // way. That is why its terminator is checked as well as its label.
        if (parentLabel != none && !isErased(parentLabel)) {
            const uint32_t terminator = terminatorAfter(parentLabel);
            if (terminator != none) {
                const uint32_t terminatorLength = length(terminator);
                switch (op(terminator)) {
                    case Op::OpBranch:
                        reaches = at(terminator, 1) == block;
                        break;
                    case Op::OpBranchConditional:
                        reaches = at(terminator, 2) == block || at(terminator, 3) == block;
                        break;
                    case Op::OpSwitch:
                        reaches = at(terminator, 2) == block;
                        for (uint32_t target = 4; target < terminatorLength; target += 2) {
                            reaches = reaches || at(terminator, target) == block;
                        }
                        break;
                    default:
                        break;
                }
            }
        }
        if (reaches) {
            // Kept pairs slide down over dropped ones, and the write position never passes the
            // read position. With pairs (v1, A) and (v2, B) and A gone, v2 and B move to words 3
            // and 4, the length falls from 7 to 5, and words 5 and 6 are erased.
            at(instruction, 3 + 2 * kept) = value;
            at(instruction, 4 + 2 * kept) = parent;
            kept++;
        } else {
            releases.push_back(value);
        }
    }
    const uint32_t newLength = 3 + 2 * kept;
    for (uint32_t i = newLength; i < oldLength; i++) at(instruction, i) = erased;
    at(instruction, 0) = (newLength << 16) | static_cast<uint32_t>(Op::OpPhi);
    // Dropped values are released only after the phi is rewritten, since this can erase the
    // instructions that defined them.
    releaseOperands(releases);
    return true;
}

// Takes one use away from each listed id and erases a definition when its last use goes. The
// operands of that definition join the list, so a whole chain of unused results disappears without
// recursion. The list is empty afterwards.
void Specialisation::releaseOperands(std::vector<uint32_t>& ids) {
    while (!ids.empty()) {
        const uint32_t id = ids.back();
        ids.pop_back();
        const uint32_t instruction = shader->definition(id);
        if (instruction == none || isErased(instruction)) continue;
        // Stops the unsigned count from wrapping below zero.
        if (uses[instruction] == 0) continue;
        if (--uses[instruction] != 0) continue;
        // The operands have to be gathered before erase() overwrites them.
        SpirvShader::forEachIdOperand(out->data(), shader->instructions[instruction].word,
                                      [&](uint32_t word) { ids.push_back((*out)[word]); });
        erase(instruction);
    }
}

// Takes one reference away from a block and erases it when none is left, then does the same for
// the blocks it named. In an if/else whose sides both branch to merge block M, M starts with three
// references; dropping one side and the merge instruction leaves one, so M stays.
void Specialisation::removeBlock(uint32_t label) {
    labelStack.clear();
    labelStack.push_back(label);
    collected.clear();
    while (!labelStack.empty()) {
        const uint32_t popped = labelStack.back();
        labelStack.pop_back();
        const uint32_t labelInstruction = shader->definition(popped);
        if (labelInstruction == none || blockReferences[labelInstruction] == 0) continue;
        if (--blockReferences[labelInstruction] != 0) continue;
        for (uint32_t i = labelInstruction; i < shader->instructions.size(); i++) {
            if (isErased(i)) continue;
            const Op code = op(i);
            const uint32_t words = length(i);
            switch (code) {
                case Op::OpLoopMerge:
                    // Merge and continue blocks are references like branch targets, so a removed
                    // loop header gives both back.
                    labelStack.push_back(at(i, 1));
                    labelStack.push_back(at(i, 2));
                    break;
                case Op::OpSelectionMerge:
                case Op::OpBranch:
                    labelStack.push_back(at(i, 1));
                    break;
                case Op::OpBranchConditional:
                    labelStack.push_back(at(i, 2));
                    labelStack.push_back(at(i, 3));
                    break;
                case Op::OpSwitch:
                    labelStack.push_back(at(i, 2));
                    // Words 3 and 4 hold the first literal and its label, so the labels are at 4,
                    // 6, 8 and so on.
                    for (uint32_t target = 4; target < words; target += 2) labelStack.push_back(at(i, target));
                    break;
                default:
                    break;
            }
            SpirvShader::forEachIdOperand(out->data(), shader->instructions[i].word,
                                          [&](uint32_t word) { collected.push_back((*out)[word]); });
            erase(i);
            // code was read before the erase, as op(i) would now return the marker.
            if (isTerminator(code)) break;
        }
    }
    // Results are released after the walk is over. Definitions that went with the removed blocks
    // are already marked and get skipped.
    releaseOperands(collected);
}

// Works out whether one result is a known constant and records it by result id. It returns false
// only on malformed input or an operand that was not evaluated earlier; a result that can't be
// folded is simply variable.
bool Specialisation::evaluate(uint32_t instruction) {
    const Op code = op(instruction);
    bool hasResult = false;
    bool hasResultType = false;
    spv::HasResultAndType(code, &hasResult, &hasResultType);
    const uint32_t resultWord = hasResultType ? 2u : 1u;
    Evaluation& result = evaluations[at(instruction, resultWord)];

    // The phi is trimmed first, so values from removed parents do not affect its result.
    if (code == Op::OpPhi && !fixPhi(instruction)) return false;

    // The operands, as long as they are known; the raster shaders' folds take at most three.
    Evaluation operands[3];
    uint32_t operandCount = 0;
    bool unsolved = false;
    bool variable = false;
    SpirvShader::forEachIdOperand(out->data(), shader->instructions[instruction].word, [&](uint32_t word) {
        if (unsolved || variable) return;
        const uint32_t id = (*out)[word];
        const Evaluation operand = id < evaluations.size() ? evaluations[id] : Evaluation{};
        if (operand.state == Resolution::unknown) {
            // A phi in a loop can take a value computed later in the loop, so an unknown operand
            // is accepted there. Elsewhere it means the evaluation order is broken.
            if (code != Op::OpPhi) {
                std::fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", id);
                unsolved = true;
            }
            return;
        }
        if (operand.state == Resolution::variable) {
            variable = true;
            return;
        }
        if (operandCount < 3) operands[operandCount] = operand;
        operandCount++;
    });
    if (unsolved) return false;
    if (variable) {
        // One variable operand settles it, with no short cuts: an OpLogicalAnd with a false side
        // or an OpSelect with a known condition still becomes variable if another operand is.
        result.state = Resolution::variable;
        return true;
    }

    const uint32_t a = operands[0].value;
    const uint32_t b = operands[1].value;
    auto known = [&](uint32_t value) { result = {Resolution::constant, value}; };
    auto knownIf = [&](bool value) { known(value ? 1u : 0u); };
    auto signedA = static_cast<int32_t>(a);
    auto signedB = static_cast<int32_t>(b);
    // The default for what follows. Opcodes without a case, among them specialisation constants
    // that were not patched, stay variable and keep their code.
    result.state = Resolution::variable;
    switch (code) {
        case Op::OpConstantTrue:
            known(1);
            break;
        case Op::OpConstantFalse:
            known(0);
            break;
        case Op::OpConstant: {
            const uint32_t type = shader->definition(at(instruction, 1));
            // Only 32-bit integers are folded. Floats and wider or narrower integers stay
            // variable, so the cases below can treat their operands as 32-bit words or booleans.
            if (type != none && op(type) == Op::OpTypeInt && at(type, 2) == 32 && length(instruction) == 4) {
                known(at(instruction, 3));
            }
            break;
        }
        case Op::OpBitcast:
            known(a);
            break;
        case Op::OpNot:
            known(~a);
            break;
        case Op::OpLogicalNot:
            knownIf(a == 0);
            break;
        case Op::OpIAdd:
            // Unsigned arithmetic wraps at 32 bits, so 0xFFFFFFFF + 1 gives 0.
            known(a + b);
            break;
        case Op::OpISub:
            known(a - b);
            break;
        case Op::OpIMul:
            known(a * b);
            break;
        case Op::OpUDiv:
            // Division by zero is undefined on the GPU: leave it to run there.
            if (b != 0) known(a / b);
            break;
        case Op::OpSDiv:
            // INT32_MIN / -1 does not fit in 32 bits and is undefined in C++, so it is left
            // unfolded like a division by zero.
            if (b != 0 && !(signedA == INT32_MIN && signedB == -1)) known(static_cast<uint32_t>(signedA / signedB));
            break;
        case Op::OpLogicalEqual:
            knownIf((a != 0) == (b != 0));
            break;
        case Op::OpLogicalNotEqual:
            knownIf((a != 0) != (b != 0));
            break;
        case Op::OpLogicalOr:
            knownIf((a != 0) || (b != 0));
            break;
        case Op::OpLogicalAnd:
            knownIf((a != 0) && (b != 0));
            break;
        case Op::OpIEqual:
            knownIf(a == b);
            break;
        case Op::OpINotEqual:
            knownIf(a != b);
            break;
        case Op::OpUGreaterThan:
            knownIf(a > b);
            break;
        case Op::OpUGreaterThanEqual:
            knownIf(a >= b);
            break;
        case Op::OpULessThan:
            knownIf(a < b);
            break;
        case Op::OpULessThanEqual:
            knownIf(a <= b);
            break;
        case Op::OpSGreaterThan:
            knownIf(signedA > signedB);
            break;
        case Op::OpSGreaterThanEqual:
            knownIf(signedA >= signedB);
            break;
        case Op::OpSLessThan:
            knownIf(signedA < signedB);
            break;
        case Op::OpSLessThanEqual:
            knownIf(signedA <= signedB);
            break;
        case Op::OpShiftRightLogical:
            // The modulo keeps the C++ shift defined, as shifting by 32 or more is not. A count of
            // 33 shifts by 1.
            known(a >> (b % 32));
            break;
        case Op::OpShiftRightArithmetic:
            known(static_cast<uint32_t>(signedA >> (b % 32)));
            break;
        case Op::OpShiftLeftLogical:
            known(a << (b % 32));
            break;
        case Op::OpBitwiseOr:
            known(a | b);
            break;
        case Op::OpBitwiseXor:
            known(a ^ b);
            break;
        case Op::OpBitwiseAnd:
            known(a & b);
            break;
        case Op::OpSelect:
            result = a != 0 ? operands[1] : operands[2];
            break;
        case Op::OpPhi:
            // Values still unsolved were tolerated above; a lone pair's value carries its state.
            if (length(instruction) == 5) {
                const uint32_t value = at(instruction, 3);
                result = value < evaluations.size() ? evaluations[value] : Evaluation{};
                if (result.state == Resolution::unknown) result.state = Resolution::variable;
            }
            break;
        default:
            break;
    }
    return true;
}

// Replaces a conditional branch on a known condition with a plain branch to the side taken and
// releases the other side.
void Specialisation::foldBranch(uint32_t instruction, uint32_t word) {
    const uint32_t condition = (*out)[word + 1];
    const uint32_t trueLabel = (*out)[word + 2];
    const uint32_t falseLabel = (*out)[word + 3];
    const bool taken = evaluations[condition].value != 0;
    const uint32_t target = taken ? trueLabel : falseLabel;
    const uint32_t oldEnd = word + SpirvShader::lengthOf((*out)[word]);
    // Only one reference is dropped, so if both labels name the same block, or another branch
    // leads to it, the block stays.
    removeBlock(taken ? falseLabel : trueLabel);

    // The merge that declared this selection is the instruction before it, not merely 3 words back.
    uint32_t writeAt = word;
    if (instruction > 0 && !isErased(instruction - 1) && op(instruction - 1) == Op::OpSelectionMerge) {
        removeBlock(at(instruction - 1, 1));
        writeAt = shader->instructions[instruction - 1].word;
    }
    (*out)[writeAt] = (2u << 16) | static_cast<uint32_t>(Op::OpBranch);
    (*out)[writeAt + 1] = target;
    // With the merge at word 97 and the branch at 100, the new branch fills 97 and 98, and 99 to
    // 103 are erased. Starting at the merge matters, because a merge must not stand before a plain
    // branch.
    for (uint32_t i = writeAt + 2; i < oldEnd; i++) (*out)[i] = erased;
    releases.clear();
    releases.push_back(condition);
    releaseOperands(releases);
}

// Reduces a switch on a known selector to one with only a default target. It stays an OpSwitch so
// that the OpSelectionMerge before it remains valid. With cases 1 to A and 2 to B and default D,
// the value 2 releases A and D and keeps B.
void Specialisation::foldSwitch(uint32_t word) {
    const uint32_t selector = (*out)[word + 1];
    const uint32_t value = evaluations[selector].value;
    const uint32_t end = word + SpirvShader::lengthOf((*out)[word]);
    uint32_t target = none;
    for (uint32_t pair = word + 3; pair + 1 < end; pair += 2) {
        if ((*out)[pair] == value) {
            if (target != none) removeBlock(target);
            target = (*out)[pair + 1];
        } else {
            removeBlock((*out)[pair + 1]);
        }
    }
    // No case matched, so the default is the live target and keeps its reference; otherwise the
    // default's reference is released like an unmatched case.
    if (target == none) {
        target = (*out)[word + 2];
    } else {
        removeBlock((*out)[word + 2]);
    }
    (*out)[word] = (3u << 16) | static_cast<uint32_t>(Op::OpSwitch);
    (*out)[word + 1] = shader->switchConstant;
    (*out)[word + 2] = target;
    for (uint32_t i = word + 3; i < end; i++) (*out)[i] = erased;
    // The new selector's use is counted before the old one is released. If both are the same
    // constant, its count cannot drop to zero in between.
    uses[shader->definition(shader->switchConstant)]++;
    releases.clear();
    releases.push_back(selector);
    releaseOperands(releases);
}

// Moves the remaining instructions down over the gaps, leaving the header as it is. Word offsets
// from the analysis no longer fit the output after this, so it has to be the last step.
void Specialisation::compact(bool optimize) {
    std::vector<uint32_t>& words = *out;
    uint32_t written = SpirvShader::headerWords;
    for (uint32_t i = 0; i < shader->instructions.size(); i++) {
        if (isErased(i)) continue;
        const Op code = op(i);
        if (optimize && (code == Op::OpSource || code == Op::OpName || code == Op::OpMemberName)) continue;
        const uint32_t first = shader->instructions[i].word;
        const uint32_t count = length(i);
        // The destination is never past the source, so copying forwards does not overwrite words
        // still to be read. A shortened phi or branch copies only its new length.
        for (uint32_t w = 0; w < count; w++) words[written + w] = words[first + w];
        written += count;
    }
    words.resize(written);
}

bool Specialisation::run(const SpirvShader& analysed, const SpirvOptimizer::SpecConstant* constants,
                         uint32_t constantCount, std::vector<uint32_t>& output, bool optimize) {
    shader = &analysed;
    out = &output;
    // The counters are copied because folding uses them up, while the analysis itself stays
    // constant for further runs.
    blockReferences.assign(analysed.inDegrees.begin(), analysed.inDegrees.end());
    uses.assign(analysed.outDegrees.begin(), analysed.outDegrees.end());
    evaluations.assign(analysed.results.size(), Evaluation{});
    output.assign(analysed.words, analysed.words + analysed.wordCount);

    // Constants have to be patched before the evaluation, which treats an unpatched one as
    // variable.
    for (uint32_t i = 0; i < constantCount; i++) {
        if (!patchConstant(constants[i])) return false;
    }
    if (optimize) {
        for (uint32_t instruction : analysed.order) {
            // Blocks removed by an earlier fold are not evaluated, so the order of the list also
            // saves work on dead code.
            if (isErased(instruction)) continue;
            const Op code = op(instruction);
            bool hasResult = false;
            bool hasResultType = false;
            spv::HasResultAndType(code, &hasResult, &hasResultType);
            const uint32_t word = analysed.instructions[instruction].word;
            if (hasResult) {
                if (!evaluate(instruction)) return false;
            } else if (code == Op::OpBranchConditional) {
                // The word after the head is the condition's id. A condition that is not constant
                // leaves the branch as it is.
                if (evaluations[output[word + 1]].state == Resolution::constant) foldBranch(instruction, word);
            } else if (code == Op::OpSwitch) {
                if (evaluations[output[word + 1]].state == Resolution::constant) foldSwitch(word);
            }
        }
        // A decoration must not name an id that no longer exists, so those of erased results go
        // too.
        for (uint32_t decoration : analysed.decorations) {
            if (isErased(decoration)) continue;
            const uint32_t target = analysed.definition(at(decoration, 1));
            if (target != none && isErased(target)) erase(decoration);
        }
    }
    // Phis seen early were trimmed before later branches were folded, such as the one closing a
    // loop. This second pass catches parents lost since then.
    for (uint32_t phi : analysed.phis) {
        if (!isErased(phi) && !fixPhi(phi)) return false;
    }
    compact(optimize);
    return true;
}

// Each thread has its own state, so runs on different threads share no counters or lists, and the
// vectors' memory is used again by the next run.
thread_local Specialisation threadSpecialisation;

}  // namespace

bool SpirvOptimizer::run(const SpirvShader& shader, const SpecConstant* constants, uint32_t constantCount,
                         std::vector<uint32_t>& output, bool optimize) {
    if (threadSpecialisation.run(shader, constants, constantCount, output, optimize)) return true;
    // A failed run can leave a half-patched module with markers in it, so the caller gets an empty
    // output instead.
    output.clear();
    return false;
}

}  // namespace Zorv
