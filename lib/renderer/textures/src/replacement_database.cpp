#include "zorv/replacement_database.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>

#include "ascii.h"

namespace Zorv {

namespace {

using nlohmann::json;

template <typename Enum>
struct EnumName {
    Enum value;
    const char* name;
};

constexpr EnumName<ReplacementOperation> operationNames[] = {
    {ReplacementOperation::Preload, "preload"},
    {ReplacementOperation::Stream, "stream"},
    {ReplacementOperation::Stall, "stall"},
    {ReplacementOperation::Auto, "auto"},
};
constexpr EnumName<ReplacementShift> shiftNames[] = {
    {ReplacementShift::None, "none"},
    {ReplacementShift::Half, "half"},
    {ReplacementShift::Auto, "auto"},
};
constexpr EnumName<ReplacementAutoPath> autoPathNames[] = {
    {ReplacementAutoPath::Zorv, "zorv"},
    {ReplacementAutoPath::Rice, "rice"},
};

template <typename Enum, std::size_t N>
void writeEnum(json& out, Enum value, const EnumName<Enum> (&names)[N]) {
    const auto* row = std::find_if(std::begin(names), std::end(names), [value](const auto& r) { return r.value == value; });
    out = (row == std::end(names) ? names[0] : *row).name;
}

template <typename Enum, std::size_t N>
void readEnum(const json& in, Enum& value, const EnumName<Enum> (&names)[N]) {
    const auto* row = std::find_if(std::begin(names), std::end(names), [&in](const auto& r) { return in == r.name; });
    value = (row == std::end(names) ? names[0] : *row).value;
}

// nlohmann's find() finds nothing in a value that is not an object instead of failing, so the
// objects of the file are checked first, with the error nlohmann gives for other wrong types.
const json& requireObject(const json& value) {
    if (!value.is_object()) {
        throw json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(), &value);
    }
    return value;
}

// Reads the key into `value` when it is present; `value` keeps its default otherwise.
template <typename T>
void readKey(const json& object, const char* key, T& value) {
    const auto found = object.find(key);
    if (found != object.end()) {
        found->get_to(value);
    }
}

// The two kinds of filter: a wildcard and the value it gives, under the key `valueKey`.
template <typename Filter, typename Value>
void writeFilter(json& out, const Filter& filter, const char* valueKey, Value Filter::*value) {
    out = json{{"wildcard", filter.wildcard}, {valueKey, filter.*value}};
}

template <typename Filter, typename Value>
void readFilter(const json& in, Filter& filter, const char* valueKey, Value Filter::*value) {
    requireObject(in);
    filter = {};
    readKey(in, "wildcard", filter.wildcard);
    readKey(in, valueKey, filter.*value);
    std::replace(filter.wildcard.begin(), filter.wildcard.end(), '\\', '/');
}

template <typename Value, typename Filter>
Value resolveByFilters(std::string_view relativePath, Value value, Value defaultValue,
                       const std::vector<Filter>& filters, Value Filter::*filterValue) {
    if (value != Value::Auto) {
        return value;
    }
    Value result = defaultValue;
    for (const Filter& filter : filters) {
        if (matchWildcard(filter.wildcard, relativePath)) {
            result = filter.*filterValue;
        }
    }
    return result;
}

}  // namespace

void to_json(json& out, ReplacementOperation operation) { writeEnum(out, operation, operationNames); }
void from_json(const json& in, ReplacementOperation& operation) { readEnum(in, operation, operationNames); }
void to_json(json& out, ReplacementShift shift) { writeEnum(out, shift, shiftNames); }
void from_json(const json& in, ReplacementShift& shift) { readEnum(in, shift, shiftNames); }
void to_json(json& out, ReplacementAutoPath autoPath) { writeEnum(out, autoPath, autoPathNames); }
void from_json(const json& in, ReplacementAutoPath& autoPath) { readEnum(in, autoPath, autoPathNames); }

void to_json(json& out, const ReplacementConfiguration& configuration) {
    out = json{
        {"configurationVersion", 3u},
        {"autoPath", configuration.autoPath},
        {"defaultOperation", configuration.defaultOperation},
        {"defaultShift", configuration.defaultShift},
        {"hashVersion", configuration.hashVersion},
    };
}

void from_json(const json& in, ReplacementConfiguration& configuration) {
    requireObject(in);
    // In this order: the default shift depends on the version. Older files halved nothing.
    configuration.configurationVersion = 1;
    readKey(in, "configurationVersion", configuration.configurationVersion);
    configuration.autoPath = ReplacementAutoPath::Zorv;
    readKey(in, "autoPath", configuration.autoPath);
    configuration.defaultOperation = ReplacementOperation::Stream;
    readKey(in, "defaultOperation", configuration.defaultOperation);
    configuration.defaultShift =
        configuration.configurationVersion >= 3 ? ReplacementShift::Half : ReplacementShift::None;
    readKey(in, "defaultShift", configuration.defaultShift);
    configuration.hashVersion = 1;
    readKey(in, "hashVersion", configuration.hashVersion);
}

void to_json(json& out, const ReplacementHashes& hashes) { out = json{{"rice", hashes.rice}, {"zorv", hashes.zorv}}; }

void from_json(const json& in, ReplacementHashes& hashes) {
    requireObject(in);
    hashes = {};
    // "zorvv1" is the key of older files.
    if (in.contains("zorv")) {
        in.at("zorv").get_to(hashes.zorv);
    } else {
        readKey(in, "zorvv1", hashes.zorv);
    }
    readKey(in, "rice", hashes.rice);
}

void to_json(json& out, const ReplacementTexture& texture) {
    out = json{{"path", texture.path}, {"hashes", texture.hashes}};
    if (texture.operation != ReplacementOperation::Auto) {
        out["operation"] = texture.operation;
    }
    if (texture.shift != ReplacementShift::Auto) {
        out["shift"] = texture.shift;
    }
}

void from_json(const json& in, ReplacementTexture& texture) {
    requireObject(in);
    texture = {};
    readKey(in, "path", texture.path);
    readKey(in, "hashes", texture.hashes);
    readKey(in, "operation", texture.operation);
    readKey(in, "shift", texture.shift);
}

void to_json(json& out, const ReplacementOperationFilter& filter) {
    writeFilter(out, filter, "operation", &ReplacementOperationFilter::operation);
}

void from_json(const json& in, ReplacementOperationFilter& filter) {
    readFilter(in, filter, "operation", &ReplacementOperationFilter::operation);
}

void to_json(json& out, const ReplacementShiftFilter& filter) {
    writeFilter(out, filter, "shift", &ReplacementShiftFilter::shift);
}

void from_json(const json& in, ReplacementShiftFilter& filter) {
    readFilter(in, filter, "shift", &ReplacementShiftFilter::shift);
}

void to_json(json& out, const ReplacementDatabase& database) {
    out = json{
        {"configuration", database.configuration}, {"textures", database.textures},
        {"operationFilters", database.operationFilters}, {"shiftFilters", database.shiftFilters},
        {"extraFiles", database.extraFiles},
    };
}

void from_json(const json& in, ReplacementDatabase& database) {
    requireObject(in);
    database = {};
    readKey(in, "configuration", database.configuration);
    readKey(in, "textures", database.textures);
    readKey(in, "operationFilters", database.operationFilters);
    readKey(in, "shiftFilters", database.shiftFilters);
    readKey(in, "extraFiles", database.extraFiles);
    database.configuration.configurationVersion = 3;
    database.buildHashMap();
}

ReplacementDatabase parseReplacementDatabase(std::string_view text) { return json::parse(text).get<ReplacementDatabase>(); }

std::string replacementDatabaseText(const ReplacementDatabase& database) { return json(database).dump(4) + '\n'; }

uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    const bool hashed = !texture.hashes.zorv.empty();
    const uint64_t hash = hashed ? stringToHash(texture.hashes.zorv) : 0;
    if (hashed) {
        const auto found = hashIndexMap.find(hash);
        if (found != hashIndexMap.end()) {
            textures[found->second] = texture;
            return found->second;
        }
    }
    const auto index = static_cast<uint32_t>(textures.size());
    textures.push_back(texture);
    if (hashed) {
        hashIndexMap[hash] = index;
    }
    return index;
}

ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto found = hashIndexMap.find(hash);
    return found == hashIndexMap.end() ? ReplacementTexture{} : textures[found->second];
}

void ReplacementDatabase::buildHashMap() {
    hashIndexMap.clear();
    hashIndexMap.reserve(textures.size());
    for (uint32_t i = 0; i < textures.size(); ++i) {
        if (!textures[i].hashes.zorv.empty()) {
            hashIndexMap[stringToHash(textures[i].hashes.zorv)] = i;
        }
    }
}

ReplacementOperation ReplacementDatabase::resolveOperation(std::string_view relativePath,
                                                           ReplacementOperation operation) const {
    return resolveByFilters(relativePath, operation, configuration.defaultOperation, operationFilters,
                            &ReplacementOperationFilter::operation);
}

ReplacementShift ReplacementDatabase::resolveShift(std::string_view relativePath, ReplacementShift shift) const {
    return resolveByFilters(relativePath, shift, configuration.defaultShift, shiftFilters,
                            &ReplacementShiftFilter::shift);
}

void ReplacementDatabase::resolveOperations(ReplacementResolvedPaths& resolvedPaths) const {
    for (auto& [hash, resolved] : resolvedPaths) {
        resolved.operation = resolveOperation(resolved.relativePath, resolved.databaseOperation);
    }
}

void ReplacementDatabase::resolveShifts(ReplacementResolvedPaths& resolvedPaths) const {
    for (auto& [hash, resolved] : resolvedPaths) {
        resolved.shift = resolveShift(resolved.relativePath, resolved.databaseShift);
    }
}

void ReplacementDatabase::removeUnusedEntries(const ReplacementResolvedPaths& resolvedPaths) {
    std::erase_if(textures, [&resolvedPaths](const ReplacementTexture& texture) {
        if (!texture.path.empty()) {
            return false;
        }
        const auto resolved = resolvedPaths.find(stringToHash(texture.hashes.zorv));
        return resolved == resolvedPaths.end() || resolved->second.relativePath.empty();
    });
    buildHashMap();
}

std::string ReplacementDatabase::removeKnownExtension(std::string_view path) {
    if (path.size() >= 4) {
        const std::string extension = toLowerAscii(path.substr(path.size() - 4));
        if (extension == ".dds" || extension == ".png") {
            return std::string(path.substr(0, path.size() - 4));
        }
    }
    return std::string(path);
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

uint64_t ReplacementDatabase::stringToHash(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 16); }

bool matchWildcard(std::string_view pattern, std::string_view text) {
    std::size_t i = 0;
    std::size_t j = 0;
    bool starSeen = false;
    std::size_t starText = 0;
    std::size_t starPattern = 0;
    while (i < text.size()) {
        // A character before a star: a '*' in the text is first taken as itself.
        if (j < pattern.size() && (pattern[j] == '?' || pattern[j] == text[i])) {
            ++i;
            ++j;
        } else if (j < pattern.size() && pattern[j] == '*') {
            starSeen = true;
            starText = i;
            starPattern = j++;
        } else if (!starSeen) {
            return false;
        } else {
            // The last star takes one more character of the text.
            i = ++starText;
            j = starPattern + 1;
        }
    }
    while (j < pattern.size() && pattern[j] == '*') {
        ++j;
    }
    return j == pattern.size();
}

}  // namespace Zorv
