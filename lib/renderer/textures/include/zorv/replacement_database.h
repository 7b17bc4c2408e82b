#pragma once

// "zorv.json", a texture pack's database: which image file of the pack replaces the texture of
// each 64-bit hash, how each file is loaded (its operation) and whether its size is halved (its
// shift), with wildcard filters for the entries that leave those on auto.
//
// Reading follows the file's history: every key is optional, a file without a "configuration"
// is current (hash version 5), a configuration without "hashVersion" is version 1, and an
// unknown enumeration string reads as the first value of its type. A key whose value has the
// wrong JSON type, or a document that is not an object, throws nlohmann::json::type_error.
// Writing gives every key, sorted, except an entry's operation and shift while they are auto.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Zorv {

class FileSystem;

enum class ReplacementOperation : uint32_t {
    Preload = 0,  // loaded by the stream workers while the pack loads
    Stream = 1,   // loaded by the stream workers on first use; the low-mip texture stands in meanwhile
    Stall = 2,    // loaded by the upload thread on first use, before it goes on
    Auto = 3,     // from the filters or the default; loaded like stall when it stays auto
};

enum class ReplacementShift : uint32_t {
    None = 0,
    Half = 1,
    Auto = 2,  // from the filters or the default
};

// How files are found for entries that give no path.
enum class ReplacementAutoPath : uint32_t {
    Zorv = 0,
    Rice = 1,
};

struct ReplacementConfiguration {
    ReplacementAutoPath autoPath = ReplacementAutoPath::Zorv;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = 3;  // always 3 once read
    uint32_t hashVersion = 5;           // of the texture hashes the entries were made with
};

struct ReplacementHashes {
    std::string zorv;  // the renderer's hash, 16 hexadecimal digits as this system writes it
    std::string rice;  // a name in the "rice" scheme, only for finding files by name
};

struct ReplacementTexture {
    std::string path;  // inside the pack, '/' separated, with or without its extension; may be empty
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

// One database entry resolved to a file of one loaded pack.
struct ReplacementResolvedPath {
    uint32_t directoryIndex = 0;  // position of the pack in the loaded list
    uint64_t hash = 0;            // the entry's zorv hash
    std::string relativePath;     // of the file, '/' separated, with its extension
    ReplacementOperation operation = ReplacementOperation::Auto;  // resolved
    ReplacementOperation databaseOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;  // resolved
    ReplacementShift databaseShift = ReplacementShift::Auto;
};

// The resolved paths of one pack, by hash.
using ReplacementResolvedPaths = std::unordered_map<uint64_t, ReplacementResolvedPath>;

// The files of one pack as one scan listed them, the part of resolving that needs no database,
// so that a pack can be listed while its database is read. Lets std::filesystem::filesystem_error
// of the scan out.
struct ReplacementPackListing {
    explicit ReplacementPackListing(const FileSystem& fileSystem);

    std::string_view path(uint32_t index) const {
        return std::string_view(paths).substr(files[index].offset, files[index].length);
    }
    std::string_view foldedPath(uint32_t index) const {
        return std::string_view(foldedPaths).substr(files[index].offset, files[index].length);
    }

    struct File {
        uint32_t offset;  // in both strings
        uint32_t length;
    };
    std::vector<File> files;  // in the order the file system listed them
    std::string paths;        // every file's path with '/' separators, one after another
    std::string foldedPaths;  // the same in ASCII lower case
};

struct ReplacementDatabase {
    ReplacementConfiguration configuration;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;  // kept and written back, otherwise unused
    // The zorv hash of every entry that has one -> its index in textures; of two entries with one
    // hash, the later. Kept in step with textures by every member below.
    std::unordered_map<uint64_t, uint32_t> hashIndexMap;

    // Replaces the entry of the same zorv hash in place, or appends the entry; its index.
    uint32_t addReplacement(const ReplacementTexture& texture);
    // A copy of the hash's entry, or an empty entry with operation and shift auto.
    ReplacementTexture getReplacement(uint64_t hash) const;
    void buildHashMap();

    // The given value unless it is auto; else the default, overwritten by every filter whose
    // wildcard matches the path, so that the last match wins.
    ReplacementOperation resolveOperation(std::string_view relativePath, ReplacementOperation operation) const;
    ReplacementShift resolveShift(std::string_view relativePath, ReplacementShift shift) const;
    // Resolves every path of one pack again from its database values.
    void resolveOperations(ReplacementResolvedPaths& resolvedPaths) const;
    void resolveShifts(ReplacementResolvedPaths& resolvedPaths) const;

    // Resolves every entry to a file of one pack: an entry with a path takes the ".dds", else the
    // ".png" file of that path; one without takes the file its hash names by the autoPath scheme.
    // Of two entries of one hash the first in file order wins. Paths of preload entries go into
    // `requestedPaths`. The scan of the pack's files lets std::filesystem::filesystem_error out.
    void resolvePaths(const FileSystem& fileSystem, uint32_t directoryIndex, ReplacementResolvedPaths& resolvedPaths,
                      std::unordered_set<std::string>& requestedPaths) const;
    // The same with the pack's files listed beforehand.
    void resolvePaths(const FileSystem& fileSystem, const ReplacementPackListing& listing, uint32_t directoryIndex,
                      ReplacementResolvedPaths& resolvedPaths, std::unordered_set<std::string>& requestedPaths) const;

    // Keeps, in order, the entries with a path (even when their file is missing) and the entries
    // that the pack's files resolved by name; drops the others.
    void removeUnusedEntries(const ReplacementResolvedPaths& resolvedPaths);

    // Without a final ".dds" or ".png" in any letter case.
    static std::string removeKnownExtension(std::string_view path);
    // "%016llx".
    static std::string hashToString(uint64_t hash);
    // As strtoull reads base 16: leading blanks, a sign and "0x" allowed, stopping at the first
    // other character; 0 for none.
    static uint64_t stringToHash(const std::string& text);
};

// Byte-wise, case-sensitive: '?' is any one character, '*' any run of characters, including none.
bool matchWildcard(std::string_view pattern, std::string_view text);

// The text form: standard JSON, comments refused. Throws nlohmann::json::exception.
ReplacementDatabase parseReplacementDatabase(std::string_view text);
// Four-space indentation and one closing newline. Throws nlohmann::json::type_error for text
// that is not UTF-8.
std::string replacementDatabaseText(const ReplacementDatabase& database);

// Each enumeration value by its JSON string ("preload", "stream", "stall", "auto"; "none",
// "half", "auto"; "zorv", "rice"). A JSON value equal to no string (a number, too) reads as the
// first value of the type; a value of no string writes the first string.
void to_json(nlohmann::json& json, ReplacementOperation operation);
void from_json(const nlohmann::json& json, ReplacementOperation& operation);
void to_json(nlohmann::json& json, ReplacementShift shift);
void from_json(const nlohmann::json& json, ReplacementShift& shift);
void to_json(nlohmann::json& json, ReplacementAutoPath autoPath);
void from_json(const nlohmann::json& json, ReplacementAutoPath& autoPath);

void to_json(nlohmann::json& json, const ReplacementConfiguration& configuration);
void from_json(const nlohmann::json& json, ReplacementConfiguration& configuration);
void to_json(nlohmann::json& json, const ReplacementHashes& hashes);
void from_json(const nlohmann::json& json, ReplacementHashes& hashes);
void to_json(nlohmann::json& json, const ReplacementTexture& texture);
void from_json(const nlohmann::json& json, ReplacementTexture& texture);
void to_json(nlohmann::json& json, const ReplacementOperationFilter& filter);
void from_json(const nlohmann::json& json, ReplacementOperationFilter& filter);
void to_json(nlohmann::json& json, const ReplacementShiftFilter& filter);
void from_json(const nlohmann::json& json, ReplacementShiftFilter& filter);
void to_json(nlohmann::json& json, const ReplacementDatabase& database);
// Starts from a new database, and ends by building the hash index and setting
// configurationVersion to 3.
void from_json(const nlohmann::json& json, ReplacementDatabase& database);

}  // namespace Zorv
