/*
 * Prepares the embedded HLSL for the Direct3D 12 compiler. fixedShaderPrograms walks the table of
 * modules; for each one it takes, assembleHlsl puts the defines in front of the source and pastes
 * the includes in, and hlslProgram rewrites the Vulkan binding attributes as registers and adds
 * entry point and profile. The result is one self-contained text, so the compiler needs no include
 * handler. A file that is not embedded, or an include that cannot be read, throws
 * std::runtime_error.
 */
#include "zorv/hlsl_programs.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <stdexcept>
#include <utility>

namespace Zorv {
namespace {

struct HlslFile {
    std::string_view name;
    std::string_view text;
};

constexpr HlslFile hlslFiles[] = {
#include "hlsl_sources.inc"
};

struct ModuleSource {
    std::string_view module;
    std::string_view file;
    std::string_view stage;  // glslang's: vert, frag or comp
    std::string_view defines;
};

constexpr ModuleSource moduleSources[] = {
#define ZORV_SHADER_SOURCE(module, file, stage, defines) {#module, file, stage, defines},
#include "shader_module_sources.inc"
#undef ZORV_SHADER_SOURCE
};

// Direct3D 12 links these with the entry text of each draw state instead.
constexpr std::string_view specialisableSources[] = {"raster.vs.hlsl", "raster.ps.hlsl"};

// Widens character by character without decoding, which is right for the ASCII entry points and
// profiles used here.
std::wstring widened(std::string_view text) { return std::wstring(text.begin(), text.end()); }

std::string_view embeddedFile(std::string_view name) {
    for (const HlslFile& file : hlslFiles) {
        if (file.name == name) return file.text;
    }
    throw std::runtime_error("The HLSL file " + std::string(name) + " is not embedded");
}

// Appends a file with its includes expanded in place, depth first. A file goes in at its first
// mention and is skipped afterwards, which serves as an include guard and also ends circular
// includes. The set holds views, so the names must outlive it; those found in include lines point
// into the embedded text.
void appendWithIncludes(std::string_view file, std::set<std::string_view>& included, std::string& out) {
    if (!included.insert(file).second) return;
    const std::string_view text = embeddedFile(file);
    size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a newline; find then gives npos, and the minimum turns that into
        // the end of the text.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const size_t directive = line.find_first_not_of(" \t");
        const std::string_view keyword = "#include";
        if (directive != line.npos && line.substr(directive, keyword.size()) == keyword) {
            const size_t open = line.find('"', directive);
            const size_t close = open == line.npos ? line.npos : line.find('"', open + 1);
            // An include in angle brackets ends up here too, having no quotes.
            if (close == line.npos) throw std::runtime_error("Unreadable include in " + std::string(file));
            // The quoted name is looked up exactly as written, with no directory resolved, so it
            // must equal a name in the table.
            appendWithIncludes(line.substr(open + 1, close - open - 1), included, out);
        } else {
            out.append(line);
            out.push_back('\n');
        }
        start = end + 1;
    }
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Picks the register letter from the start of the type name: RWTexture2D gives u, SamplerState s
// and ConstantBuffer b. Everything else, such as Texture2D, StructuredBuffer or an acceleration
// structure, is a read-only resource and gives t.
char registerKind(std::string_view type) {
    const auto startsWith = [&](std::string_view prefix) { return type.substr(0, prefix.size()) == prefix; };
    if (startsWith("RW") || startsWith("RasterizerOrdered") || startsWith("Append") || startsWith("Consume")) {
        return 'u';
    }
    if (startsWith("Sampler")) return 's';
    if (startsWith("ConstantBuffer") || startsWith("cbuffer")) return 'b';
    return 't';
}

// The binding and set of "binding(b, s)" or "binding(b)".
std::pair<unsigned, unsigned> bindingOf(std::string_view arguments) {
    unsigned values[2] = {0, 0};
    size_t count = 0;
    // Takes the first two runs of digits and skips all other characters: "(3, 1)" gives 3 and 1,
    // and "(5)" gives 5 with the set left at 0.
    for (size_t i = 0; i < arguments.size() && count < 2;) {
        if (std::isdigit(static_cast<unsigned char>(arguments[i])) == 0) {
            i++;
            continue;
        }
        unsigned value = 0;
        for (; i < arguments.size() && std::isdigit(static_cast<unsigned char>(arguments[i])) != 0; i++) {
            value = value * 10 + static_cast<unsigned>(arguments[i] - '0');
        }
        values[count++] = value;
    }
    return {values[0], values[1]};
}

}  // namespace

// `defines` is a list separated by spaces, in which a name without a value gets 1: "A=2 B" becomes
// "#define A 2" and "#define B 1". They come before the source so that its conditionals see them.
std::string assembleHlsl(std::string_view file, std::string_view defines) {
    std::string out;
    size_t start = 0;
    while (start < defines.size()) {
        const size_t end = std::min(defines.find(' ', start), defines.size());
        const std::string_view define = defines.substr(start, end - start);
        if (!define.empty()) {
            const size_t equals = define.find('=');
            out += "#define ";
            out += define.substr(0, equals);
            out += ' ';
            out += equals == define.npos ? std::string_view("1") : define.substr(equals + 1);
            out += '\n';
        }
        start = end + 1;
    }
    std::set<std::string_view> included;
    appendWithIncludes(file, included, out);
    return out;
}

// Copies the text while replacing the [[vk::...]] attributes. "[[vk::binding(3, 1)]]
// Texture2D<float> t;" becomes " Texture2D<float> t : register(t3, space1);". `position` marks the
// start of what is not yet copied, so leaving the loop early still passes the remainder through.
std::string withDirect3DRegisters(std::string_view text) {
    static constexpr std::string_view opening = "[[vk::";
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t position = 0;
    for (size_t found; (found = text.find(opening, position)) != text.npos;) {
        const size_t closing = text.find("]]", found);
        if (closing == text.npos) break;
        out.append(text.substr(position, found - position));
        const std::string_view attribute = text.substr(found + opening.size(), closing - found - opening.size());
        position = closing + 2;
        const std::string_view name = attribute.substr(0, attribute.find('('));
        if (name == "constant_id") {
            // A global without `static` would be a constant-buffer member in Direct3D.
            out.append("static");
            continue;
        }
        // Other Vulkan attributes are dropped, since `position` is already past them. A push
        // constant has no numbers of its own and takes register 0 in space 0.
        if (name != "binding" && name != "push_constant") continue;
        const auto [binding, set] = name == "binding" ? bindingOf(attribute.substr(name.size())) : std::pair{0u, 0u};
        const size_t typeStart = text.find_first_not_of(" \t\r\n", position);
        if (typeStart == text.npos) break;
        size_t typeEnd = typeStart;
        while (typeEnd < text.size() && isIdentifierChar(text[typeEnd])) typeEnd++;
        const char kind = registerKind(text.substr(typeStart, typeEnd - typeStart));
        // The register goes behind the whole declarator, array brackets included: before the
        // semicolon of a resource, or before the brace that opens a cbuffer.
        const size_t end = text.find_first_of(";{", typeEnd);
        if (end == text.npos) break;
        out.append(text.substr(position, end - position));
        out += " : register(" + std::string(1, kind) + std::to_string(binding) + ", space" + std::to_string(set) + ")";
        position = end;
    }
    out.append(text.substr(position));
    return out;
}

HlslProgram hlslProgram(std::string_view name, std::string_view text, std::string_view entryPoint,
                        std::string_view profile) {
    return {std::string(name), withDirect3DRegisters(text), widened(entryPoint), widened(profile)};
}

std::vector<HlslProgram> fixedShaderPrograms() {
    std::vector<HlslProgram> programs;
    programs.reserve(std::size(moduleSources));
    for (const ModuleSource& source : moduleSources) {
        if (std::find(std::begin(specialisableSources), std::end(specialisableSources), source.file) !=
            std::end(specialisableSources)) {
            continue;
        }
        // A stage that is neither vert nor frag is taken as compute.
        const bool vertex = source.stage == "vert";
        const bool pixel = source.stage == "frag";
        programs.push_back(hlslProgram(source.module, assembleHlsl(source.file, source.defines),
                                       vertex ? "VSMain" : pixel ? "PSMain" : "CSMain",
                                       vertex ? "vs_6_0" : pixel ? "ps_6_0" : "cs_6_0"));
    }
    return programs;
}

}  // namespace Zorv
