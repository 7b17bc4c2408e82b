// A fuzzed texture pack database "zorv.json" read (`parseReplacementDatabase`); a database that
// reads must write and read back as itself. Input: the file.

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "zorv/replacement_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text;
    try {
        const Zorv::ReplacementDatabase database =
            Zorv::parseReplacementDatabase({reinterpret_cast<const char*>(data), size});
        text = Zorv::replacementDatabaseText(database);
    } catch (const nlohmann::json::exception&) {
        return 0;  // not a database, or names that are not UTF-8 and cannot be written
    }
    const std::string again = Zorv::replacementDatabaseText(Zorv::parseReplacementDatabase(text));
    if (again != text) {
        std::fprintf(stderr, "pack_database fuzz: a written database reads back otherwise\n");
        std::abort();
    }
    return 0;
}
