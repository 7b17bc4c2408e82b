/*
 * Judges the track section that the game's search finds for a point, and refuses a match that lies
 * far along the lap from the section the point was in. Each try is recorded first, with a copy of
 * the point's search state. On a hit, one decision is made for the whole search and then held;
 * hits that differ from it are undone and reported as misses. A count of refused searches per
 * point lets a far match through in the end, so a point that really has moved is not held back for
 * good.
 */
#include "enhancements/section_match.h"

#include <algorithm>
#include <cstdlib>

#include "car_views.h"
#include "enhancements/track_view.h"
#include "game_calls.h"
#include "game_memory.h"
#include "vantor/fnv1a.h"

namespace vantor {

namespace {

using car_views::TrackPolygons;

constexpr std::uint32_t backward_bit = 0x80000000u;
// The value in register 2 that means a miss; anything else counts as a hit.
constexpr std::uint32_t not_inside = 1;
constexpr std::uint32_t log_limit = 50;

// Wraps round the lap in both directions. The remainder keeps the sign of the dividend, hence the
// correction: with 100 sections, 2 - 5 gives -3 and then 97. The count must not be 0.
std::uint32_t section_at(std::uint32_t previous, std::int16_t offset, std::uint32_t count) {
    const std::int32_t n = static_cast<std::int32_t>(count);
    const std::int32_t r = (static_cast<std::int32_t>(previous) + offset) % n;
    return static_cast<std::uint32_t>(r < 0 ? r + n : r);
}

}  // namespace

SectionMatch::SectionMatch(FrameCounter frame, LogStreams logs) : frame_(std::move(frame)), logs_(logs) {}

std::uint32_t SectionMatch::kept_searches(std::uint32_t point) const {
    const auto found = kept_.find(fnv1a64(point));
    return found == kept_.end() ? 0 : found->second;
}

void SectionMatch::record_track_point(const std::uint8_t* rdram, const RegisterContext& ctx) {
    // Register 18 at 0 starts a new search, so the decision held for the last one must go.
    if (ctx.r18 == 0) {
        decision_.reset();
    }
    const auto point = static_cast<std::uint32_t>(ctx.r19);
    const auto entry = static_cast<std::uint32_t>(ctx.r17);
    const auto set = static_cast<std::uint32_t>(ctx.r20);
    // A failed check also drops the earlier try, so that log_track_section_match() cannot judge
    // this hit by stale data.
    if (!game_memory::is_game_record(point, search_state_size) || !game_memory::is_game_record(entry, 2) ||
        !game_memory::is_game_record(set, 8)) {
        try_.reset();
        return;
    }
    Try recorded{point, entry, read_s16(rdram, entry), read_u32(rdram, set + 4), read_u32(rdram, point), {}};
    copy_from_rdram(rdram, point, recorded.state, search_state_size);
    try_ = recorded;
}

void SectionMatch::restore(std::uint8_t* rdram) const { copy_to_rdram(rdram, try_->point, try_->state, search_state_size); }

// The shorter way round the lap. With positions 1 to 100 the lap value is 99, and from 2 to 99 it
// is min(97, 99 - 97 + 1) = 3, the step across the seam counting as one. Without a known range it
// is the plain difference.
std::uint32_t SectionMatch::lap_distance(std::uint32_t p, std::uint32_t q) const {
    const std::int32_t d = std::abs(static_cast<std::int32_t>(p) - static_cast<std::int32_t>(q));
    if (max_position_ < min_position_) {
        return static_cast<std::uint32_t>(d);
    }
    const auto lap = static_cast<std::int32_t>(max_position_ - min_position_);
    return static_cast<std::uint32_t>(std::min(d, lap - d + 1));
}

void SectionMatch::cache_positions(std::uint8_t* rdram, std::uint32_t table_address) {
    if (table_address == cached_table_) {
        return;
    }
    const TrackPolygons table{rdram, table_address};
    cached_table_ = table_address;
    // A minimum above the maximum marks the range as unknown, and it stays so for a table with no
    // entries.
    min_position_ = 1;
    max_position_ = 0;
    for (std::uint32_t i = 0; i < table.count(); ++i) {
        const std::uint32_t position = table.lap_position(i);
        if (i == 0 || position < min_position_) {
            min_position_ = position;
        }
        if (i == 0 || position > max_position_) {
            max_position_ = position;
        }
    }
}

// Picks the offset that this search should settle on; an empty decision keeps the point in its
// previous section. The table and the cached position range must already be valid.
SectionMatch::Decision SectionMatch::decide(std::uint8_t* rdram, const RegisterContext& ctx, std::uint32_t previous,
                                            std::uint32_t position, std::uint32_t count) {
    const TrackPolygons table{rdram, try_->table};
    const std::int16_t matched = try_->offset;
    std::uint32_t distance = lap_distance(table.lap_position(section_at(previous, matched, count)), position);
    if (distance <= 1) {
        return {matched};
    }
    // The later candidates that lie closer: the closest one that holds the point.
    std::int16_t best = matched;
    const std::uint32_t order = (try_->state_word & backward_bit) != 0 ? backward_candidates : forward_candidates;
    // The matched entry must be an element of the chosen list before its index can be worked out:
    // an entry at order + 6 is index 3, so the scan starts at 4.
    if (try_->entry >= order && try_->entry < order + 2 * candidates && (try_->entry - order) % 2 == 0) {
        for (std::uint32_t j = (try_->entry - order) / 2 + 1; j < candidates; ++j) {
            const std::int16_t offset = read_s16(rdram, order + 2 * j);
            const std::uint32_t section = section_at(previous, offset, count);
            const std::uint32_t d = lap_distance(table.lap_position(section), position);
            // An equal distance is skipped as well, so a tie stays with the earlier candidate and
            // costs no section test.
            if (d >= distance) {
                continue;
            }
            // Each test starts from the recorded state, so that what the last one wrote cannot
            // influence it.
            restore(rdram);
            const RegisterContext tested = game_calls::call_on_copy(
                rdram, ctx, game_calls::find_track_section, {table.vertices(), table.polygon(section), try_->point});
            if (static_cast<std::uint32_t>(tested.r2) != not_inside) {
                best = offset;
                distance = d;
            }
        }
    }
    restore(rdram);

    std::uint32_t& kept = kept_[fnv1a64(try_->point)];
    // A far match is refused until this point has max_kept_searches refusals. The count is cleared
    // by a near match, not by taking a far one.
    const bool take = distance < 2 || kept >= max_kept_searches;
    if (!take) {
        ++kept;
    }
    if (logged_ < log_limit) {
        ++logged_;
        std::fprintf(logs_.err, "[track] f%u point %08X section %u: first match %+d (%d sections) -> %s %+d\n", frame_(),
                     try_->point, position, int{matched}, static_cast<int>(distance), take ? "took" : "kept, best",
                     int{best});
    }
    return take ? Decision{best} : Decision{};
}

void SectionMatch::log_track_section_match(std::uint8_t* rdram, RegisterContext& ctx) {
    // There is nothing to judge on a miss, for a point other than the recorded one, or at offset
    // 0, which is the section the point was already in.
    if (!try_ || try_->point != static_cast<std::uint32_t>(ctx.r19) ||
        static_cast<std::uint32_t>(ctx.r2) == not_inside || try_->offset == 0) {
        return;
    }
    const TrackPolygons table{rdram, try_->table};
    const std::uint32_t previous = car_views::section_of_state(try_->state_word);
    if (!table.valid() || previous >= table.count()) {
        return;
    }
    // Must come before decide() and the check below, as lap_distance() measures with the cached
    // range.
    cache_positions(rdram, try_->table);
    const std::uint32_t count = table.count();
    const std::uint32_t position = table.lap_position(previous);
    // Later hits in the same search reuse the decision, so the refusal count rises at most once
    // per search.
    if (!decision_) {
        decision_ = decide(rdram, ctx, previous, position, count);
    }
    const std::optional<std::int16_t> chosen = decision_->offset;
    if (chosen && lap_distance(table.lap_position(section_at(previous, *chosen, count)), position) <= 1) {
        kept_[fnv1a64(try_->point)] = 0;
    }
    // An empty decision equals no offset, so it refuses each hit of the search.
    if (chosen == try_->offset) {
        return;
    }
    restore(rdram);
    ctx.r2 = not_inside;
}

SectionMatch& process_section_match() {
    static SectionMatch match{port_frame_counter};
    return match;
}

void record_track_point(std::uint8_t* rdram, RegisterContext* ctx) { process_section_match().record_track_point(rdram, *ctx); }

void log_track_section_match(std::uint8_t* rdram, RegisterContext* ctx) {
    process_section_match().log_track_section_match(rdram, *ctx);
}

}  // namespace vantor
