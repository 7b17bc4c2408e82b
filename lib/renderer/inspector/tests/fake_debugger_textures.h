/*
 * Answers the debugger's questions from public maps and fields that a test fills in beforehand,
 * and a hash that is not in a map gives no value. Replacements handed in are listed in call order
 * for the test to check, while later changes to their shift or operation are dropped.
 */
#pragma once

// The debugger's view of the texture cache, held in memory: the tests set its facts and read
// back the replacements it was given.

#include <map>
#include <string>
#include <vector>

#include "zorv/debugger_panel.h"

namespace Zorv {

class FakeTextures final : public DebuggerTextures {
public:
    bool singleDirectory() override { return single; }
    uint32_t hashVersion() override { return version; }
    std::filesystem::path packDirectory() override { return pack; }
    std::optional<Entry> findEntry(uint64_t hash) override {
        const auto found = entries.find(hash);
        return found != entries.end() ? std::optional(found->second) : std::nullopt;
    }
    // Only records the call: findEntry() does not see the replacement, and the same hash added
    // twice gives two records.
    void addReplacement(uint64_t hash, const std::string& path, int32_t shift) override {
        added.push_back({hash, path, shift});
    }
    void setReplacementShift(uint64_t, uint32_t) override {}
    void setReplacementOperation(uint64_t, uint32_t) override {}
    // The second argument is ignored, so a hash has one set of bytes here.
    std::optional<std::vector<uint8_t>> tmemBytes(uint64_t hash, uint64_t) override {
        const auto found = tmem.find(hash);
        return found != tmem.end() ? std::optional(found->second) : std::nullopt;
    }

    struct Added {
        uint64_t hash;
        std::string path;
        int32_t shift;
    };
    bool single = true;
    uint32_t version = 5;
    std::filesystem::path pack;
    std::map<uint64_t, Entry> entries;
    std::map<uint64_t, std::vector<uint8_t>> tmem;
    std::vector<Added> added;
};

}  // namespace Zorv
