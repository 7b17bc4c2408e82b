// Writes the table of SPIR-V opcode names that the module analysis names refused opcodes with,
// from the core grammar of the SPIR-V headers: one `{opcode, "OpName"},` a line, by opcode.
// Aliases that share an opcode keep the grammar's first name.

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: spirv_opcode_names GRAMMAR_JSON OUTPUT\n");
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input) {
        std::fprintf(stderr, "spirv_opcode_names: cannot read %s\n", argv[1]);
        return 1;
    }
    std::map<unsigned, std::string> names;
    try {
        const nlohmann::json grammar = nlohmann::json::parse(input);
        for (const nlohmann::json& instruction : grammar.at("instructions")) {
            names.emplace(instruction.at("opcode").get<unsigned>(), instruction.at("opname").get<std::string>());
        }
    } catch (const nlohmann::json::exception& error) {
        std::fprintf(stderr, "spirv_opcode_names: %s: %s\n", argv[1], error.what());
        return 1;
    }
    std::ofstream output(argv[2]);
    for (const auto& [opcode, name] : names) output << "{" << opcode << "u, \"" << name << "\"},\n";
    output.close();
    if (!output) {
        std::fprintf(stderr, "spirv_opcode_names: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
