#pragma once

// A SPIR-V module read once for specialisation: its instructions, the graph of which instruction
// depends on which, and an order that visits every instruction after everything it depends on.
// Only the structured subset the raster shaders use is taken (no loop-carried phis); anything else
// is refused with a message on standard error. Read-only once parsed, so any number of threads
// may specialise it at once.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zorv {

class SpirvShader {
public:
    static constexpr uint32_t none = 0xFFFFFFFFu;
    // SpecIds name slots of a table; larger ones would let a module size it at will.
    static constexpr uint32_t maxSpecId = 4095;
    static constexpr uint32_t headerWords = 5;

    struct Instruction {
        uint32_t word = 0;           // index of its first word
        uint32_t dependents = none;  // head of its list in `edges`
    };
    // `target` depends on the instruction whose list holds the edge.
    struct Edge {
        uint32_t target = 0;
        uint32_t next = none;
    };
    struct SpecIdEntry {
        uint32_t constant = none;    // the instruction that defines the decorated result
        uint32_t decoration = none;  // the OpDecorate that names the SpecId
    };
    // Where an opcode's ID operands lie: from `first`, `count` of them (or all the remaining
    // words), `stride` apart, less the operand at 1-based position `skip` (0 for none), which
    // takes the words of a string when `skipString`.
    struct OperandLayout {
        bool found = false;
        uint32_t first = 0;
        uint32_t count = 0;
        uint32_t stride = 1;
        uint32_t skip = 0;
        bool skipString = false;
    };
    static constexpr uint32_t allOperands = 0xFFFFFFFFu;

    // Takes the words in place: they must outlive the object.
    bool parse(const void* data, size_t byteSize);
    bool parseWords(const void* data, size_t byteSize);
    bool buildGraph();
    bool sortInstructions();

    static OperandLayout operandLayout(uint32_t opcode);

    // Calls `visit` with the word index of each ID operand of the instruction at `word` in
    // `module`, never past the instruction's own end.
    template <class Visit>
    static void forEachIdOperand(const uint32_t* module, uint32_t word, Visit&& visit);

    static uint32_t opcodeOf(uint32_t firstWord) { return firstWord & 0xFFFFu; }
    static uint32_t lengthOf(uint32_t firstWord) { return firstWord >> 16; }
    uint32_t opcode(uint32_t instruction) const { return opcodeOf(words[instructions[instruction].word]); }
    // The instruction that defines a result ID, or none.
    uint32_t definition(uint32_t id) const { return id < results.size() ? results[id] : none; }

    const uint32_t* words = nullptr;
    uint32_t wordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<Edge> edges;
    std::vector<uint32_t> results;
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> outDegrees;
    std::vector<uint32_t> order;
    std::vector<SpecIdEntry> specIds;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    uint32_t switchConstant = none;

private:
    void addEdge(uint32_t from, uint32_t to);
    bool checkedDefinition(uint32_t id, const char* outOfBoundMessage, uint32_t& instruction) const;
};

// The SPIR-V name of an opcode, "Unknown" for one the grammar does not name.
const char* spirvOpcodeName(uint32_t opcode);

template <class Visit>
void SpirvShader::forEachIdOperand(const uint32_t* module, uint32_t word, Visit&& visit) {
    const uint32_t head = module[word];
    const OperandLayout layout = operandLayout(opcodeOf(head));
    if (!layout.found || layout.count == 0) return;
    const uint32_t end = word + lengthOf(head);
    uint32_t position = 1;
    uint32_t visited = 0;
    for (uint32_t at = word + layout.first; at < end && visited < layout.count; position++) {
        if (position == layout.skip) {
            if (layout.skipString) {
                // The string's words, its terminating zero included.
                uint32_t stringWords = 1;
                while (at + stringWords - 1 < end && (module[at + stringWords - 1] >> 24) != 0) stringWords++;
                at += stringWords;
            } else {
                at++;
            }
            continue;
        }
        visit(at);
        visited++;
        at += layout.stride;
    }
}

}  // namespace Zorv
