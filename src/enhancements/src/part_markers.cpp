/*
 * Wraps the drawing of a car part in a tagged group of extended display-list commands, so that the
 * renderer gets the same tag for the same car and part name each time. match_tire_part runs before
 * the part's own commands, writes the opening and sets open_ and part_; log_car_part runs after
 * them, logs the placement if asked and writes the close. Both write at the game's display-list
 * pointer and move it on. The opening step also mends a known bad command pair in the car model
 * data.
 */
#include "enhancements/part_markers.h"

#include <string>
#include <string_view>

#include "enhancements/track_view.h"
#include "game_memory.h"

namespace vantor {

namespace {

using namespace game_memory;

// Part record fields.
constexpr std::uint32_t part_car = 0x02;
constexpr std::uint32_t part_kind = 0x04;
constexpr std::uint32_t part_name = 0x05;
constexpr std::uint32_t part_name_length = 11;
constexpr std::uint32_t part_position = 0x18;
constexpr std::uint32_t drawer_part = 0x14;
// The mask ignores bit 0x40, so kinds 0x20 and 0x60 both pass as car parts.
constexpr std::uint8_t car_part_kind_mask = 0xBF;
constexpr std::uint8_t car_part_kind = 0x20;

// The renderer's extended commands: switch them on under opcode 0x64, open a tagged group,
// close it.
constexpr std::uint32_t extended_magic = 0x005A4F52;
constexpr std::uint32_t extended_enable = 0x10000064;
constexpr std::uint32_t open_group = 0x6400000C;
constexpr std::uint32_t close_group = 0x6400000D;
constexpr std::uint32_t tyre_flags = 0xAD;
constexpr std::uint32_t part_flags = 0x29;
constexpr std::uint32_t opening_bytes = 24;
constexpr std::uint32_t closing_bytes = 8;

// The per-car model data and the command pair it mends: the second command becomes empty.
constexpr std::uint32_t car_models_table = 0x80110050;
constexpr std::uint32_t last_car_model_data = 0x807F55FF;
constexpr std::uint32_t mended_commands = 0xA9F0;
constexpr std::uint32_t broken_commands[4] = {0x040081FF, 0x0200A868, 0x040C248F, 0x0500A7F8};

// The display-list buffers the game draws parts into, the game's own and the port's.
struct Buffer {
    std::uint32_t start, end;
};
constexpr Buffer display_list_buffers[] = {
    {0x800FBFC8, 0x80105FC8}, {0x80105FC8, 0x8010FFC8}, {0x80410000, 0x80428000}, {0x80428000, 0x80440000}};

// The display-list pointer when the buffer it points into has room for `bytes`; else 0.
std::uint32_t room_for(const std::uint8_t* rdram, std::uint32_t bytes) {
    const std::uint32_t pointer = read_u32(rdram, display_list_pointer_word);
    for (const Buffer& buffer : display_list_buffers) {
        if (pointer >= buffer.start && pointer < buffer.end) {
            // Commands are 8 bytes, so a pointer off that boundary is refused. The room is counted
            // to the end of the buffer that holds the pointer, not to the end of a neighbour that
            // follows directly.
            return (pointer & 7) == 0 && buffer.end - pointer >= bytes ? pointer : 0;
        }
    }
    return 0;
}

// The name may fill its field without a terminator, so reading stops at a zero byte or after 11
// characters, whichever comes first.
std::string part_name_at(const std::uint8_t* rdram, std::uint32_t part) {
    std::string name;
    for (std::uint32_t i = 0; i < part_name_length; ++i) {
        const char c = static_cast<char>(read_u8(rdram, part + part_name + i));
        if (c == 0) {
            break;
        }
        name.push_back(c);
    }
    return name;
}

// Goes through table slots 1 to 15 and skips those whose model pointer is not usable. It runs for
// each matched part, since models can be loaded at different times.
void mend_car_models(std::uint8_t* rdram) {
    for (std::uint32_t car = 1; car <= 15; ++car) {
        const std::uint32_t models = read_u32(rdram, car_models_table + 4 * car);
        if (!is_game_address(models) || models > last_car_model_data) {
            continue;
        }
        const std::uint32_t at = models + mended_commands;
        bool broken = true;
        for (std::uint32_t i = 0; i < 4; ++i) {
            broken = broken && read_u32(rdram, at + 4 * i) == broken_commands[i];
        }
        // All four words have to match before anything is written, so other model data stays
        // untouched. Once the last two words are zero the test fails, which makes repeated calls
        // harmless.
        if (broken) {
            write_u32(rdram, at + 8, 0);
            write_u32(rdram, at + 12, 0);
        }
    }
}

void write_words(std::uint8_t* rdram, std::uint32_t at, std::initializer_list<std::uint32_t> words) {
    for (const std::uint32_t word : words) {
        write_u32(rdram, at, word);
        at += 4;
    }
    // The pointer moves past the new words only after they are all written, so the game's next
    // command follows them.
    write_u32(rdram, display_list_pointer_word, at);
}

}  // namespace

// Hashes the low byte of the car number, its high byte and then the name with 32-bit FNV-1a. The
// top bit is set, and a result of 0xFFFFFFFF becomes 0x80000001, so tags run from 0x80000000 to
// 0xFFFFFFFE. Equal inputs give equal tags in every frame.
std::uint32_t car_part_tag(std::uint16_t car, const char* name, std::size_t length) {
    std::uint32_t hash = 0x811C9DC5u;
    const auto add = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    add(static_cast<std::uint8_t>(car & 0xFF));
    add(static_cast<std::uint8_t>(car >> 8));
    for (std::size_t i = 0; i < length; ++i) {
        add(static_cast<std::uint8_t>(name[i]));
    }
    const std::uint32_t tag = hash | 0x80000000u;
    return tag == 0xFFFFFFFFu ? 0x80000001u : tag;
}

void PartMarkers::match_tire_part(std::uint8_t* rdram, std::uint32_t record) {
    // Cleared first, so that after any early return below log_car_part does not close a group that
    // was never opened.
    open_ = false;
    if (!is_game_address(record)) {
        return;
    }
    const std::uint32_t part = read_u32(rdram, record + drawer_part);
    if (!is_game_address(part) || (read_u8(rdram, part + part_kind) & car_part_kind_mask) != car_part_kind) {
        return;
    }
    mend_car_models(rdram);

    // Room for the opening and the closing commands, or no group at all: a group left open
    // would swallow the rest of the list.
    const std::uint32_t at = room_for(rdram, opening_bytes + closing_bytes);
    if (at == 0) {
        return;
    }
    const std::string name = part_name_at(rdram, part);
    const std::uint32_t tag = car_part_tag(read_u16(rdram, part + part_car), name.data(), name.size());
    const std::uint32_t flags = name.find("TIRE") != std::string::npos ? tyre_flags : part_flags;
    write_words(rdram, at, {extended_magic, extended_enable, open_group, tag, flags, 0});
    open_ = true;
    part_ = part;
}

void PartMarkers::log_car_part(std::uint8_t* rdram, std::uint32_t frame) {
    if (!open_) {
        return;
    }
    open_ = false;
    // Logging comes before the close, while the pointer still stands right after the part's own
    // commands; log_placement searches backwards from there.
    if (switches_.part_log) {
        log_placement(rdram, frame);
    }
    // The part's commands have moved the pointer since the opening, so the room is looked up
    // afresh.
    if (const std::uint32_t at = room_for(rdram, closing_bytes)) {
        write_words(rdram, at, {close_group, 1});
    }
}

void PartMarkers::log_placement(const std::uint8_t* rdram, std::uint32_t frame) const {
    // The nearest matrix command among the 63 before the pointer.
    const std::uint32_t pointer = read_u32(rdram, display_list_pointer_word);
    std::uint32_t matrix = 0;
    // The second condition keeps the search from stepping below 0x80000000, the lowest address it
    // may read.
    for (std::uint32_t k = 1; k <= 63 && pointer >= 0x80000000u + 8 * k; ++k) {
        const std::uint32_t command = pointer - 8 * k;
        if (read_u32(rdram, command) >> 24 == 0x01) {
            // The command's second word holds the matrix address; setting the top bit turns a
            // physical address into the form the game memory readers take.
            matrix = read_u32(rdram, command + 4) | 0x80000000u;
            break;
        }
    }
    if (!is_game_record(matrix, 64)) {
        return;
    }
    const Position place = read_position(rdram, part_ + part_position);
    Position eye;
    if (const std::uint32_t camera = current_camera(rdram)) {
        eye = read_position(rdram, camera + camera_eye);
    }
    std::string line;
    char text[64];
    std::snprintf(text, sizeof text, "[part] f%u car%u ", frame, unsigned{read_u16(rdram, part_ + part_car)});
    line += text;
    line += part_name_at(rdram, part_);
    std::snprintf(text, sizeof text, " P %.1f %.1f %.1f", place.x, place.y, place.z);
    line += text;
    std::snprintf(text, sizeof text, " C %.1f %.1f %.1f M", eye.x, eye.y, eye.z);
    line += text;
    // The console's fixed-point matrix: integer halves in the first 32 bytes, fractions after.
    for (std::uint32_t i = 0; i < 16; ++i) {
        // The integer half is signed and the fraction is not, so -1 with a fraction of 0x8000
        // reads as -1 + 0.5 = -0.5.
        const double element =
            read_s16(rdram, matrix + 2 * i) + static_cast<double>(read_u16(rdram, matrix + 32 + 2 * i)) / 65536.0;
        std::snprintf(text, sizeof text, " %.3f", element);
        line += text;
    }
    std::fprintf(logs_.err, "%s\n", line.c_str());
}

PartMarkers& process_part_markers() {
    static PartMarkers markers{process_port_switches()};
    return markers;
}

void match_tire_part(std::uint8_t* rdram, std::uint32_t record) {
    process_part_markers().match_tire_part(rdram, record);
}
void log_car_part(std::uint8_t* rdram) { process_part_markers().log_car_part(rdram, port_frame_counter()); }

}  // namespace vantor
