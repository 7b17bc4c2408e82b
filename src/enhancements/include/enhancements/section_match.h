#pragma once

// Track section match correction. Each frame the game finds every car's track section by trying
// candidate sections, offsets from the previous one in a fixed order, until one contains the
// tracked point. Where sections overlap, the first match can lie far from the previous section
// and throw the car's progress off. These two hooks around each candidate test see such a far
// first match, look for a later candidate that lies closer and also matches, and make the game
// take that one (or keep its previous section for at most 90 searches of the point). Game
// threads only (the car updates).

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "enhancements/port_switches.h"
#include "vantor/register_context.h"

namespace vantor {

class SectionMatch {
public:
    static constexpr std::uint32_t search_state_size = 72;
    static constexpr std::uint32_t candidates = 139;
    static constexpr std::uint32_t forward_candidates = 0x800949B0;  // signed halfword offsets
    static constexpr std::uint32_t backward_candidates = forward_candidates + 2 * candidates;
    static constexpr std::uint32_t max_kept_searches = 90;

    explicit SectionMatch(FrameCounter frame, LogStreams logs = {});

    // Before the game's test of a candidate: s3 the point's record, s1 the candidate's offset
    // entry, s4 the record of the section table, s2 0 on the search's first try.
    void record_track_point(const std::uint8_t* rdram, const RegisterContext& ctx);
    // After it, with v0 = 1 for "not inside": may turn a match into 1, the point's search state
    // restored, so that the game goes on to its next candidate.
    void log_track_section_match(std::uint8_t* rdram, RegisterContext& ctx);

    std::uint32_t kept_searches(std::uint32_t point) const;

private:
    struct Try {
        std::uint32_t point = 0;
        std::uint32_t entry = 0;  // the candidate's offset entry
        std::int16_t offset = 0;
        std::uint32_t table = 0;
        std::uint32_t state_word = 0;  // the previous section and the search direction
        std::uint8_t state[search_state_size] = {};
    };
    // The choice of one search: an offset to accept, or none (the previous section is kept).
    struct Decision {
        std::optional<std::int16_t> offset;
    };

    std::uint32_t lap_distance(std::uint32_t p, std::uint32_t q) const;
    void restore(std::uint8_t* rdram) const;
    Decision decide(std::uint8_t* rdram, const RegisterContext& ctx, std::uint32_t previous, std::uint32_t position,
                    std::uint32_t count);
    void cache_positions(std::uint8_t* rdram, std::uint32_t table);

    FrameCounter frame_;
    LogStreams logs_;
    std::optional<Try> try_;
    std::optional<Decision> decision_;
    std::unordered_map<std::uint64_t, std::uint32_t> kept_;  // by the point's address hash
    std::uint32_t cached_table_ = 0;
    std::uint32_t min_position_ = 0, max_position_ = 0;
    std::uint32_t logged_ = 0;
};

SectionMatch& process_section_match();
void record_track_point(std::uint8_t* rdram, RegisterContext* ctx);
void log_track_section_match(std::uint8_t* rdram, RegisterContext* ctx);

}  // namespace vantor
