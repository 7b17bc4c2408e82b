/*
 * Keeps a copy of the current track's ROM data at a fixed RDRAM address and directs the game to it
 * through registers 8 and 9, unless the original draw distance is chosen. The track's bank comes
 * from the game's resource slot or, failing that, from the last copy made. A new bank is copied in
 * one go; after that, one window of the copy per frame is compared with an image held on the host,
 * and damage is repaired from that image. Where the copy cannot serve, the registers are left as
 * they were.
 */
#include "enhancements/track_geometry.h"

#include <algorithm>
#include <cstring>

#include "enhancements/game_options.h"
#include "enhancements/track_view.h"
#include "vantor/games.h"
#include "vantor/rdram.h"

namespace vantor {

namespace {

// The game's resource slots: 256 of 20 bytes. +0x00 buffer (0xFFFFFFFF when free), +0x04 ROM
// address, +0x08 size, +0x0C ROM address minus the track's bank base.
constexpr std::uint32_t resource_slots = 0x80160950;
constexpr std::uint32_t resource_slot_count = 256;
constexpr std::uint32_t resource_slot_size = 20;
constexpr std::uint32_t free_slot = 0xFFFFFFFF;

struct Slot {
    std::size_t bank;  // ROM offset of the track's bank
    std::size_t end;   // end of the slot's data, from the bank's start
};

// The game's own slot in register 3, when it describes data inside the ROM image.
std::optional<Slot> game_slot(const std::uint8_t* rdram, const RegisterContext* ctx, std::size_t rom_size) {
    const auto slot = static_cast<std::uint32_t>(ctx->r3);
    // The address must be the start of a slot: 0x8016098C, three slots in, passes and 0x8016098D
    // does not.
    if (slot < resource_slots || slot >= resource_slots + resource_slot_count * resource_slot_size ||
        (slot - resource_slots) % resource_slot_size != 0) {
        return std::nullopt;
    }
    const std::uint32_t buffer = read_u32(rdram, slot);
    const std::uint32_t rom = read_u32(rdram, slot + 0x04);
    const std::uint32_t size = read_u32(rdram, slot + 0x08);
    const std::uint32_t offset = read_u32(rdram, slot + 0x0C);
    // The offset is compared with the ROM address first, because the unsigned subtraction would
    // wrap if it were larger.
    if (buffer == free_slot || rom == 0 || offset > rom || rom - offset >= rom_size) {
        return std::nullopt;
    }
    // ROM address 0x500000 with offset 0x1000 gives bank 0x4FF000.
    return Slot{rom - offset, std::size_t{offset} + size};
}

// Bytes count from the top of each word: k = 5 is in word 1, shifted right by 16.
std::uint8_t game_byte(const std::vector<std::uint32_t>& image, std::size_t k) {
    return static_cast<std::uint8_t>(image[k / 4] >> (24 - 8 * (k % 4)));
}

}  // namespace

void TrackGeometryCopy::copy_track_geometry(std::uint8_t* rdram, RegisterContext* ctx,
                                            std::span<const std::uint8_t> rom, std::uint32_t frame) {
    if (options_.value(GameOption::draw_distance) == draw_distance_original) {
        return;
    }
    const std::optional<Slot> slot = game_slot(rdram, ctx, rom.size());
    std::size_t bank = 0;
    if (slot) {
        bank = slot->bank;
    } else if (bank_ && *bank_ < rom.size()) {
        bank = *bank_;
    } else {
        return;
    }

    // An empty bank_ differs from any bank, so the first use makes the copy.
    if (bank != bank_) {
        const bool replacing = bank_.has_value();
        copy_block(rdram, rom, bank, std::min(rom.size() - bank, track_geometry_copy_size));
        std::fprintf(log_, "[track] geometry copied from ROM 0x%08X (0x%zX bytes)%s\n", static_cast<unsigned>(bank),
                     size_, replacing ? ", replacing another track's" : "");
        // The copy is fresh, so no window is checked for the rest of this frame.
        checked_frame_ = frame;
    } else if (checked_frame_ != frame) {
        // Noted before the check, so further calls in the same frame do not move the window on.
        checked_frame_ = frame;
        check_window(rdram);
    }

    // Data past the copy's end would be read from whatever lies there: the game keeps its own.
    if (slot && slot->end > size_) {
        const auto data_end = static_cast<std::uint32_t>(slot->bank + slot->end);
        // The last reported end is remembered, so a block that is asked for again and again is
        // logged once.
        if (unplaced_logged_ != data_end) {
            unplaced_logged_ = data_end;
            std::fprintf(log_,
                         "[track] geometry at ROM 0x%08X reaches +0x%zX, past the 0x%zX-byte copy: left to the game\n",
                         static_cast<unsigned>(slot->bank), slot->end, size_);
        }
        return;
    }
    // The signed cast gives the sign-extended form in which a MIPS register holds a 32-bit
    // address.
    ctx->r8 = static_cast<std::int32_t>(track_geometry_copy);
    ctx->r9 = 0;
}

void TrackGeometryCopy::copy_block(std::uint8_t* rdram, std::span<const std::uint8_t> rom, std::size_t bank,
                                   std::size_t size) {
    // The size and image must be in place before write_copy() uses them, and the window goes back
    // to 0 so that checking starts at the front of the new track.
    bank_ = bank;
    size_ = size;
    window_ = 0;
    // Rounded up to whole words, zero-filled because the bytes are ORed in: 10 bytes take 3 words.
    image_.assign((size + 3) / 4, 0);
    for (std::size_t k = 0; k < size; ++k) {
        image_[k / 4] |= std::uint32_t{rom[bank + k]} << (24 - 8 * (k % 4));
    }
    write_copy(rdram);
}

void TrackGeometryCopy::write_copy(std::uint8_t* rdram) const {
    // Whole words can be copied as they are, since the image has RDRAM's word layout. The last 1
    // to 3 bytes are written singly so that memory past the copy stays untouched: for 10 bytes, 8
    // are copied and 2 written.
    const std::size_t whole = size_ & ~std::size_t{3};
    std::memcpy(host_address(rdram, track_geometry_copy), image_.data(), whole);
    for (std::size_t k = whole; k < size_; ++k) {
        write_u8(rdram, track_geometry_copy + static_cast<std::uint32_t>(k), game_byte(image_, k));
    }
}

// Compares the next stretch of the copy and moves on, going back to 0 at the end, so the whole
// copy is covered over a number of frames at a small cost in each.
void TrackGeometryCopy::check_window(std::uint8_t* rdram) {
    const std::size_t start = window_;
    const std::size_t end = std::min(start + track_geometry_check_window, size_);
    window_ = end >= size_ ? 0 : end;

    // Whole words compare in RDRAM's own layout; a differing word is searched for its first
    // differing byte in the game's order.
    const std::size_t whole_end = std::min(end, size_ & ~std::size_t{3});
    const std::uint8_t* copy = host_address(rdram, track_geometry_copy);
    const auto* image = reinterpret_cast<const std::uint8_t*>(image_.data());
    std::optional<std::size_t> damaged;
    if (whole_end > start && std::memcmp(copy + start, image + start, whole_end - start) != 0) {
        for (std::size_t k = start; k < whole_end && !damaged; ++k) {
            if (read_u8(rdram, track_geometry_copy + static_cast<std::uint32_t>(k)) != game_byte(image_, k)) {
                damaged = k;
            }
        }
    }
    // The bytes after the last whole word, which the word comparison leaves out.
    for (std::size_t k = std::max(start, whole_end); k < end && !damaged; ++k) {
        if (read_u8(rdram, track_geometry_copy + static_cast<std::uint32_t>(k)) != game_byte(image_, k)) {
            damaged = k;
        }
    }
    if (damaged) {
        std::fprintf(log_, "[track] geometry copy damaged at +0x%zX: copied again\n", *damaged);
        // All of the copy is written again, as the damage may reach beyond this window.
        write_copy(rdram);
    }
}

TrackGeometryCopy& process_track_geometry() {
    static TrackGeometryCopy copy{process_game_options()};
    return copy;
}

void copy_track_geometry(std::uint8_t* rdram, RegisterContext* ctx) {
    process_track_geometry().copy_track_geometry(rdram, ctx, get_rom_image(), port_frame_counter());
}

}  // namespace vantor
