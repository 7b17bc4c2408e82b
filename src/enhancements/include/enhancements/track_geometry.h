#pragma once

// With an extended draw distance the game draws track geometry that its own loading does not
// keep resident. The hook in its section drawing copies the current track's geometry bank from
// the ROM image into expansion RAM at 0x80500000 (3 MiB at most) and points the game there;
// once per frame it compares 128 KiB of the copy with the ROM and copies the bank again when
// something has overwritten it. With the option at "Original" the game loads as usual.
// Graphics thread only.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "vantor/register_context.h"

namespace vantor {

class GameOptionSource;

inline constexpr std::uint32_t track_geometry_copy = 0x80500000;
inline constexpr std::size_t track_geometry_copy_size = 0x300000;
inline constexpr std::size_t track_geometry_check_window = 0x20000;

class TrackGeometryCopy {
public:
    explicit TrackGeometryCopy(const GameOptionSource& options, std::FILE* log = stderr)
        : options_(options), log_(log) {}

    // The game passes the resource slot it draws in register 3. When the hook places the
    // geometry, registers 8 and 9 hold 0x80500000 and 0 on return (the segment base the game
    // then uses is their difference); otherwise they are untouched.
    void copy_track_geometry(std::uint8_t* rdram, RegisterContext* ctx, std::span<const std::uint8_t> rom,
                             std::uint32_t frame);

private:
    void copy_block(std::uint8_t* rdram, std::span<const std::uint8_t> rom, std::size_t bank, std::size_t size);
    void check_window(std::uint8_t* rdram);
    void write_copy(std::uint8_t* rdram) const;

    const GameOptionSource& options_;
    std::FILE* log_;
    std::optional<std::size_t> bank_;   // ROM offset of the bank copied last
    std::vector<std::uint32_t> image_;  // the bank as RDRAM holds it: console words in host order
    std::size_t size_ = 0;
    std::size_t window_ = 0;
    std::uint32_t checked_frame_ = 0;
    std::optional<std::uint32_t> unplaced_logged_;  // ROM end of the data of the last "left" line
};

TrackGeometryCopy& process_track_geometry();
void copy_track_geometry(std::uint8_t* rdram, RegisterContext* ctx);

}  // namespace vantor
