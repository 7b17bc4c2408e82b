/*
 * Reads, writes and queries the database that maps texture hashes to replacement files.
 * parseReplacementDatabase first runs DatabaseReader over the text as a stream of events and, if
 * that gives up, builds the JSON document and converts it with the from_json functions; both ways
 * must give the same result for the same text, so a change to one needs its match in the other.
 * Lookups go through hashIndexMap, which holds indices into textures and has to be rebuilt
 * whenever entries move. Operations and shifts left at Auto are settled later by the resolve
 * functions, from the defaults and the wildcard filters.
 */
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

// One row of a table that pairs enum values with their names in the file. The first row of a table
// doubles as the fallback, so the order of rows matters: an unknown operation name reads as
// Preload, an unknown shift as None.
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
    // A value without a row is written under the first name, which mirrors how enumOf reads
    // unknown names.
    const auto* row = std::find_if(std::begin(names), std::end(names), [value](const auto& r) { return r.value == value; });
    out = (row == std::end(names) ? names[0] : *row).name;
}

// The value of the name; a name of no value reads as the first value.
template <typename Enum, std::size_t N>
Enum enumOf(std::string_view text, const EnumName<Enum> (&names)[N]) {
    const auto* row =
        std::find_if(std::begin(names), std::end(names), [text](const auto& r) { return text == r.name; });
    return (row == std::end(names) ? names[0] : *row).value;
}

// A value that is no string reads as the first value too.
template <typename Enum, std::size_t N>
void readEnum(const json& in, Enum& value, const EnumName<Enum> (&names)[N]) {
    // Unlike the other fields, an enum never raises a type error: a number or null in its place
    // gives the first value.
    value = in.is_string() ? enumOf(in.get_ref<const std::string&>(), names) : names[0].value;
}

// nlohmann's find() finds nothing in a value that is not an object instead of failing, so the
// objects of the file are checked first, with the error nlohmann gives for other wrong types.
const json& requireObject(const json& value) {
    // Without this check a database that is, say, an array would read as one with all its keys
    // absent.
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
        // A key that is present with the wrong type throws nlohmann's type error; only an absent
        // key is forgiven.
        found->get_to(value);
    }
}

// Reads a count as nlohmann reads a number into it, but for a fractional number outside what a
// count holds, which nlohmann's cast leaves undefined: that reads as the largest count (a version
// this program does not know).
void readCount(const json& object, const char* key, uint32_t& value) {
    const auto found = object.find(key);
    if (found == object.end()) return;
    if (!found->is_number_float()) {
        // Integers are cast, so they wrap modulo 2^32: -1 reads as 4294967295 and 4294967299 as 3.
        // Text or null throws.
        found->get_to(value);
        return;
    }
    const double number = found->get<double>();
    // The cast drops the fraction, so 3.7 reads as 3 and -0.5 as 0, while 1e10 is out of range and
    // reads as 4294967295.
    value = number > -1.0 && number < 4294967296.0 ? static_cast<uint32_t>(number) : UINT32_MAX;
}

// The two kinds of filter: a wildcard and the value it gives, under the key `valueKey`.
template <typename Filter, typename Value>
void writeFilter(json& out, const Filter& filter, const char* valueKey, Value Filter::*value) {
    out = json{{"wildcard", filter.wildcard}, {valueKey, filter.*value}};
}

template <typename Filter, typename Value>
void readFilter(const json& in, Filter& filter, const char* valueKey, Value Filter::*value) {
    requireObject(in);
    // Clears what the filter held before, so that an absent key cannot leave an old value
    // standing.
    filter = {};
    readKey(in, "wildcard", filter.wildcard);
    readKey(in, valueKey, filter.*value);
    // Wildcards are compared with relative paths character by character, so both have to use the
    // same separator.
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

// nlohmann finds these overloads by argument-dependent lookup, which is why they stand in the
// namespace of the types. Without them it would by default store the enums as numbers.
void to_json(json& out, ReplacementOperation operation) { writeEnum(out, operation, operationNames); }
void from_json(const json& in, ReplacementOperation& operation) { readEnum(in, operation, operationNames); }
void to_json(json& out, ReplacementShift shift) { writeEnum(out, shift, shiftNames); }
void from_json(const json& in, ReplacementShift& shift) { readEnum(in, shift, shiftNames); }
void to_json(json& out, ReplacementAutoPath autoPath) { writeEnum(out, autoPath, autoPathNames); }
void from_json(const json& in, ReplacementAutoPath& autoPath) { readEnum(in, autoPath, autoPathNames); }

void to_json(json& out, const ReplacementConfiguration& configuration) {
    // The version is written as 3 whatever the field holds. That keeps the meaning of an older
    // file, because its default shift is written out too: version 2 without a shift was read as
    // None and is saved as "none", which version 3 does not replace by Half.
    out = json{
        {"configurationVersion", 3u},
        {"autoPath", configuration.autoPath},
        {"defaultOperation", configuration.defaultOperation},
        {"defaultShift", configuration.defaultShift},
        {"hashVersion", configuration.hashVersion},
    };
}

// Assigns each field before looking for its key, so an empty configuration object gives the values
// of an old file: versions 1, Stream and no shift.
void from_json(const json& in, ReplacementConfiguration& configuration) {
    requireObject(in);
    // In this order: the default shift depends on the version. Older files halved nothing.
    configuration.configurationVersion = 1;
    readCount(in, "configurationVersion", configuration.configurationVersion);
    configuration.autoPath = ReplacementAutoPath::Zorv;
    readKey(in, "autoPath", configuration.autoPath);
    configuration.defaultOperation = ReplacementOperation::Stream;
    readKey(in, "defaultOperation", configuration.defaultOperation);
    configuration.defaultShift =
        configuration.configurationVersion >= 3 ? ReplacementShift::Half : ReplacementShift::None;
    readKey(in, "defaultShift", configuration.defaultShift);
    configuration.hashVersion = 1;
    readCount(in, "hashVersion", configuration.hashVersion);
}

void to_json(json& out, const ReplacementHashes& hashes) { out = json{{"rice", hashes.rice}, {"zorv", hashes.zorv}}; }

void from_json(const json& in, ReplacementHashes& hashes) {
    requireObject(in);
    hashes = {};
    // "zorvv1" is the key of older files.
    if (in.contains("zorv")) {
        in.at("zorv").get_to(hashes.zorv);
    } else {
        // Consulted only when "zorv" is absent; if both keys are present, "zorv" wins whatever the
        // older key says.
        readKey(in, "zorvv1", hashes.zorv);
    }
    readKey(in, "rice", hashes.rice);
}

void to_json(json& out, const ReplacementTexture& texture) {
    out = json{{"path", texture.path}, {"hashes", texture.hashes}};
    // Auto means that the entry makes no choice of its own, so it is left out of the file instead
    // of being written as a value.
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
    // A file without a "configuration" key keeps the defaults of the type, not the old-file values
    // that an empty configuration object would give.
    database = {};
    readKey(in, "configuration", database.configuration);
    readKey(in, "textures", database.textures);
    readKey(in, "operationFilters", database.operationFilters);
    readKey(in, "shiftFilters", database.shiftFilters);
    readKey(in, "extraFiles", database.extraFiles);
    // From here on the configuration counts as current: the version has done its work in choosing
    // the default shift.
    database.configuration.configurationVersion = 3;
    // Comes after the textures are read, since the map is made from their hashes.
    database.buildHashMap();
}

namespace {

// Reads a database as the parser goes, without building the document: a large pack's database
// takes half the time so. It knows only well-formed databases; at anything else (a syntax error,
// a value of another type, a key given twice) it gives up, and the document is read the slow way,
// which gives that case its result or its error exactly as nlohmann's own reading does.
class DatabaseReader {
public:
    // True once the outermost object has closed, which is also when the hash map has been built.
    bool finished() const { return done; }
    ReplacementDatabase& result() { return database; }

    // Returning false from a handler stops the parser. No known field is taken from null, a
    // boolean, a negative or a fractional number here, so outside a skipped value these end the
    // fast reading: a version given as 3.0 is left to readCount.
    bool null() { return skipScalar(); }
    bool boolean(bool) { return skipScalar(); }
    bool number_integer(json::number_integer_t) { return skipScalar(); }
    bool number_float(json::number_float_t, const json::string_t&) { return skipScalar(); }
    bool binary(json::binary_t&) { return skipScalar(); }

    bool number_unsigned(json::number_unsigned_t value) {
        if (skipping()) return skipScalar();
        switch (fieldOfValue()) {
            case Field::ConfigurationVersion:
                // The cast wraps large numbers just as the slower reading does.
                database.configuration.configurationVersion = static_cast<uint32_t>(value);
                return true;
            case Field::HashVersion:
                database.configuration.hashVersion = static_cast<uint32_t>(value);
                return true;
            default:
                return false;
        }
    }

    // Stores a string in the field that the last key or the enclosing array selects. The texture
    // or filter being read is always the last element of its vector, since start_object appends it
    // before its keys arrive. Operation, shift and wildcard occur in more than one kind of object,
    // so the innermost level tells which vector is meant.
    bool string(json::string_t& value) {
        if (skipping()) return skipScalar();
        ReplacementConfiguration& configuration = database.configuration;
        switch (fieldOfValue()) {
            case Field::AutoPath:
                configuration.autoPath = enumOf(value, autoPathNames);
                return true;
            case Field::DefaultOperation:
                configuration.defaultOperation = enumOf(value, operationNames);
                return true;
            case Field::DefaultShift:
                configuration.defaultShift = enumOf(value, shiftNames);
                return true;
            case Field::Path:
                database.textures.back().path = value;
                return true;
            case Field::Operation:
                (top().kind == Kind::Texture ? database.textures.back().operation
                                             : database.operationFilters.back().operation) =
                    enumOf(value, operationNames);
                return true;
            case Field::Shift:
                (top().kind == Kind::Texture ? database.textures.back().shift : database.shiftFilters.back().shift) =
                    enumOf(value, shiftNames);
                return true;
            case Field::Zorv:
                database.textures.back().hashes.zorv = value;
                return true;
            case Field::ZorvV1:
                // Held back until the object closes, because "zorv" takes precedence and may come
                // before or after this key.
                olderZorv = value;
                return true;
            case Field::Rice:
                database.textures.back().hashes.rice = value;
                return true;
            case Field::Wildcard:
                (top().kind == Kind::OperationFilter ? database.operationFilters.back().wildcard
                                                     : database.shiftFilters.back().wildcard) = value;
                return true;
            case Field::Element:
                // Only the list of extra files has strings as elements; a string among textures or
                // filters is a wrong type.
                if (top().kind != Kind::ExtraFiles) return false;
                database.extraFiles.push_back(value);
                return true;
            default:
                return false;
        }
    }

    // Opens a level for an object that the database expects at this place. Elements of the three
    // object arrays are appended with default values first, and their keys then overwrite these.
    // An object anywhere else ends the fast reading.
    bool start_object(std::size_t) {
        if (skipping()) return skipContainer();
        if (levels.empty()) {
            if (done) return false;
            return enter(Kind::Top);
        }
        const Kind parent = top().kind;
        switch (fieldOfValue()) {
            case Field::Configuration:
                // Older files halved nothing; the default shift waits for the version.
                database.configuration = {ReplacementAutoPath::Zorv, ReplacementOperation::Stream,
                                          ReplacementShift::None, 1, 1};
                return enter(Kind::Configuration);
            case Field::Hashes:
                return enter(Kind::Hashes);
            case Field::Element:
                if (parent == Kind::Textures) {
                    database.textures.emplace_back();
                    return enter(Kind::Texture);
                }
                if (parent == Kind::OperationFilters) {
                    database.operationFilters.emplace_back();
                    return enter(Kind::OperationFilter);
                }
                if (parent == Kind::ShiftFilters) {
                    database.shiftFilters.emplace_back();
                    return enter(Kind::ShiftFilter);
                }
                return false;
            default:
                return false;
        }
    }

    // Accepts an array only as the value of its own key. An array directly inside another one has
    // the field Element and is refused by the default case.
    bool start_array(std::size_t) {
        if (skipping()) return skipContainer();
        switch (fieldOfValue()) {
            case Field::Textures:
                return enter(Kind::Textures);
            case Field::OperationFilters:
                return enter(Kind::OperationFilters);
            case Field::ShiftFilters:
                return enter(Kind::ShiftFilters);
            case Field::ExtraFiles:
                return enter(Kind::ExtraFiles);
            default:
                return false;
        }
    }

    // Remembers which field the next value belongs to. An unknown key marks its value to be
    // skipped, and may be repeated, as nothing is kept of it.
    bool key(json::string_t& name) {
        if (skipping()) return true;
        Level& level = top();
        field = fieldOf(level.kind, name);
        if (field == Field::Unknown) {
            skipNext = true;
            return true;
        }
        // One bit per field: Zorv, for example, is bit 14. The mask has 32 bits, which limits how
        // far Field can grow.
        const uint32_t bit = 1u << static_cast<uint32_t>(field);
        // The document keeps the last of two equal keys. Here the first value has already been
        // stored and may have been an array, so the slower reading decides.
        if ((level.seen & bit) != 0) return false;
        level.seen |= bit;
        return true;
    }

    bool end_object() {
        if (skipping()) return leaveSkipped();
        // Copied, not referenced, because the next line destroys the element while its kind and
        // seen bits are still needed.
        const Level level = top();
        levels.pop_back();
        switch (level.kind) {
            case Kind::Top:
                database.configuration.configurationVersion = 3;
                database.buildHashMap();
                done = true;
                break;
            case Kind::Configuration:
                // Can be decided only now, as the version may come after other keys. Version 3
                // without a default shift gets Half; a shift that was given, even "none", is left
                // alone.
                if (!level.has(Field::DefaultShift) && database.configuration.configurationVersion >= 3) {
                    database.configuration.defaultShift = ReplacementShift::Half;
                }
                break;
            case Kind::Hashes:
                // "zorvv1" is the key of older files.
                if (!level.has(Field::Zorv)) database.textures.back().hashes.zorv = std::move(olderZorv);
                // Empties the string even when "zorv" won or it was moved from, so that the next
                // texture cannot inherit this hash.
                olderZorv.clear();
                break;
            case Kind::OperationFilter:
                // Does for a filter read here what readFilter does for one read from the document.
                forwardSlashes(database.operationFilters.back().wildcard);
                break;
            case Kind::ShiftFilter:
                forwardSlashes(database.shiftFilters.back().wildcard);
                break;
            default:
                break;
        }
        return true;
    }

    bool end_array() {
        if (skipping()) return leaveSkipped();
        levels.pop_back();
        return true;
    }

    // A syntax error is not reported here: the second reading meets it again and throws it.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // The objects and arrays of a database, and the keys and elements they hold.
    enum class Kind { Top, Configuration, Textures, Texture, Hashes, OperationFilters, OperationFilter,
                      // An array and its elements have kinds of their own, because elements have
                      // no key and are told apart by the array they stand in.
                      ShiftFilters, ShiftFilter, ExtraFiles };
    enum class Field { Configuration, Textures, OperationFilters, ShiftFilters, ExtraFiles, ConfigurationVersion,
                       AutoPath, DefaultOperation, DefaultShift, HashVersion, Path, Hashes, Operation, Shift, Zorv,
                       // Element stands for a value inside an array, Unknown for a key that its
                       // object does not have or a value outside any container.
                       ZorvV1, Rice, Wildcard, Element, Unknown };

    // One open object or array. Skipped containers get no level; they are counted in skipDepth.
    struct Level {
        Kind kind;
        uint32_t seen = 0;  // the fields already given, one bit each
        bool has(Field f) const { return (seen & (1u << static_cast<uint32_t>(f))) != 0; }
    };

    // The same name can be known in one object and unknown in another: "shift" means something in
    // a texture or a shift filter, but in an operation filter it yields Unknown and its value is
    // skipped.
    static Field fieldOf(Kind kind, std::string_view name) {
        struct Name {
            Kind kind;
            std::string_view name;
            Field field;
        };
        static constexpr Name names[] = {
            {Kind::Top, "configuration", Field::Configuration},
            {Kind::Top, "textures", Field::Textures},
            {Kind::Top, "operationFilters", Field::OperationFilters},
            {Kind::Top, "shiftFilters", Field::ShiftFilters},
            {Kind::Top, "extraFiles", Field::ExtraFiles},
            {Kind::Configuration, "configurationVersion", Field::ConfigurationVersion},
            {Kind::Configuration, "autoPath", Field::AutoPath},
            {Kind::Configuration, "defaultOperation", Field::DefaultOperation},
            {Kind::Configuration, "defaultShift", Field::DefaultShift},
            {Kind::Configuration, "hashVersion", Field::HashVersion},
            {Kind::Texture, "path", Field::Path},
            {Kind::Texture, "hashes", Field::Hashes},
            {Kind::Texture, "operation", Field::Operation},
            {Kind::Texture, "shift", Field::Shift},
            {Kind::Hashes, "zorv", Field::Zorv},
            {Kind::Hashes, "zorvv1", Field::ZorvV1},
            {Kind::Hashes, "rice", Field::Rice},
            {Kind::OperationFilter, "wildcard", Field::Wildcard},
            {Kind::OperationFilter, "operation", Field::Operation},
            {Kind::ShiftFilter, "wildcard", Field::Wildcard},
            {Kind::ShiftFilter, "shift", Field::Shift},
        };
        for (const Name& entry : names) {
            if (entry.kind == kind && entry.name == name) return entry.field;
        }
        return Field::Unknown;
    }

    static void forwardSlashes(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }

    // Needs an open level. Keys and closing brackets arrive only inside a container that enter has
    // pushed or that is being skipped.
    Level& top() { return levels.back(); }

    // The field the value at hand goes to: an object's key, or an element of an array.
    Field fieldOfValue() {
        // A document that is just a number, a string or an array ends up here and is refused by
        // its handler.
        if (levels.empty()) return Field::Unknown;
        switch (top().kind) {
            case Kind::Textures:
            case Kind::OperationFilters:
            case Kind::ShiftFilters:
            case Kind::ExtraFiles:
                return Field::Element;
            default:
                return field;
        }
    }

    bool enter(Kind kind) {
        levels.push_back({kind});
        return true;
    }

    // The value of a key the database does not know, which is ignored whatever it holds.
    bool skipping() const { return skipNext || skipDepth > 0; }
    // Takes a scalar inside a skipped value and refuses it otherwise. At depth 0 the scalar is the
    // whole value of the unknown key, so skipping ends with it; deeper down only the closing
    // bracket ends it.
    bool skipScalar() {
        if (!skipping()) return false;
        if (skipDepth == 0) skipNext = false;
        return true;
    }
    // For an unknown key holding [1, {"a": 2}] the depth goes 1, 2, 1, 0, and reading resumes
    // after the last bracket. The flag is dropped at the first bracket, since the depth takes
    // over; left set, it would swallow the value of the next known key.
    bool skipContainer() {
        skipNext = false;
        skipDepth++;
        return true;
    }
    bool leaveSkipped() {
        skipDepth--;
        return true;
    }

    ReplacementDatabase database;
    std::vector<Level> levels;
    // Set by key() and used for the value that follows. A nested object leaves its own last field
    // here, which does no harm: its parent is either an array, where the field is not consulted,
    // or an object, which gives a new key before its next value.
    Field field = Field::Unknown;
    std::string olderZorv;
    bool skipNext = false;
    std::size_t skipDepth = 0;
    bool done = false;
};

}  // namespace

// Throws nlohmann's exceptions for text that is not JSON or has a value of a wrong type. A
// half-filled result of the fast reader is dropped, and the second reading starts from the
// beginning of the text.
ReplacementDatabase parseReplacementDatabase(std::string_view text) {
    DatabaseReader reader;
    if (json::sax_parse(text.begin(), text.end(), &reader) && reader.finished()) return std::move(reader.result());
    // No database nests deeper than a few levels; deeper values are read without being kept, so
    // that brackets alone cannot make the document many times larger than its text.
    constexpr int MaxDepth = 64;
    const json::parser_callback_t shallow = [](int depth, json::parse_event_t event, json&) {
        return depth <= MaxDepth ||
               (event != json::parse_event_t::object_start && event != json::parse_event_t::array_start);
    };
    return json::parse(text, shallow).get<ReplacementDatabase>();
}

// Indented by four spaces. nlohmann's objects keep their keys sorted, so the order of keys in the
// file does not depend on the to_json functions. A string that is not valid UTF-8 makes dump()
// throw.
std::string replacementDatabaseText(const ReplacementDatabase& database) { return json(database).dump(4) + '\n'; }

// Adds an entry, or overwrites the one with the same hash in place, and returns its index. Hashes
// are compared as numbers, so "FF" and "00ff" are the same entry. An entry without a hash is
// always appended and cannot be found by getReplacement.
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
        // Keeps the map in step without a full rebuild; appending moves no other entry.
        hashIndexMap[hash] = index;
    }
    return index;
}

// Returns a copy, so it stays valid when the database changes. An unknown hash gives a default
// entry, not an error.
ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto found = hashIndexMap.find(hash);
    return found == hashIndexMap.end() ? ReplacementTexture{} : textures[found->second];
}

// Must run after any change that moves entries or alters their hashes. If entries 0 and 4 share a
// hash, the map ends up with 4: the later one wins, while the earlier stays in the list
// unreachable by hash.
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

// Starts from the operation the database gave, not from the last resolved one, so it can be run
// again after the filters or the default have changed.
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

// Drops entries that name no file themselves and whose hash was not resolved to one either. An
// entry with a path stays, even if that path was never resolved.
void ReplacementDatabase::removeUnusedEntries(const ReplacementResolvedPaths& resolvedPaths) {
    std::erase_if(textures, [&resolvedPaths](const ReplacementTexture& texture) {
        if (!texture.path.empty()) {
            return false;
        }
        const auto resolved = resolvedPaths.find(stringToHash(texture.hashes.zorv));
        return resolved == resolvedPaths.end() || resolved->second.relativePath.empty();
    });
    // Erasing shifts the later entries: with the first of three gone, the second moves from index
    // 1 to 0 and the old map would point at the wrong textures.
    buildHashMap();
}

// Compares without regard to case but leaves the rest of the path as it was: "ui/Logo.PNG" becomes
// "ui/Logo", and "ui/logo.tga" is returned whole.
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
    // Sixteen digits and the terminating null. The zero padding gives all hashes the same length:
    // 255 becomes "00000000000000ff".
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Takes either case and stops at the first character that is no hex digit. Text without leading
// digits gives 0, and a number beyond 64 bits gives the largest value; neither is reported.
uint64_t ReplacementDatabase::stringToHash(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 16); }

// Matches the whole text, case included, where '?' stands for one character and '*' for any run,
// even an empty one or one that crosses '/'. It goes back only to the last star, since whatever an
// earlier star could take in addition the later one can take as well. For "*ab" and "aab" the star
// first takes nothing, fails at the second 'a', then takes one character and matches.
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
            // The star takes nothing at first; its place in both strings is kept for the retries
            // below.
            starSeen = true;
            starText = i;
            starPattern = j++;
        } else if (!starSeen) {
            // Without a star to widen, a mismatch is final.
            return false;
        } else {
            // The last star takes one more character of the text.
            i = ++starText;
            // Back to the pattern just after the star, to try the rest against the shortened text.
            j = starPattern + 1;
        }
    }
    while (j < pattern.size() && pattern[j] == '*') {
        ++j;
    }
    // Anything left in the pattern needed a character that the text does not have, so "ab?" does
    // not match "ab".
    return j == pattern.size();
}

}  // namespace Zorv
