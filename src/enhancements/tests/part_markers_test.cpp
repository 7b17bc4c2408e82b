/*
 * Draws a single car part through the opening and closing hooks and compares the display list
 * words that come out. The hooks share the list's write pointer at 0x8010FFC8: the opening one may
 * put a group start before the part's command, and the closing one ends that group or reads the
 * command back for the log. The part is found through a drawer record that points to it. The
 * closing hook relies on what the opening one did, so the two must run as a pair.
 */
#include "enhancements/part_markers.h"

#include <gtest/gtest.h>

#include <vector>

#include "log_capture.h"
#include "testsupport/rdram.h"

namespace {

constexpr std::uint32_t drawer_record = 0x80250000;
constexpr std::uint32_t part = 0x80250100;
constexpr std::uint32_t display_list = 0x80410100;

class PartMarkers : public testsupport::RdramTest {
protected:
    PartMarkers() {
        rdram.write_u32(drawer_record + 0x14, part);
        rdram.write_u32(0x8010FFC8, display_list);
        make_part(1, 0x20, "TIRE_FL");
    }
    // Car number, kind and name sit at offsets 2, 4 and 5 of the part record. The name is the last
    // field written, so its length does not disturb the other two.
    void make_part(std::uint16_t car, std::uint8_t kind, const std::string& name) {
        rdram.write_u16(part + 2, car);
        rdram.write_u8(part + 4, kind);
        rdram.write_string(part + 5, name);
    }
    // The part drawer: the opening hook, one command of the part, the closing hook.
    std::vector<std::uint32_t> draw() {
        const std::uint32_t start = rdram.read_u32(0x8010FFC8);
        markers.match_tire_part(rdram.base(), drawer_record);
        // The pointer is read again because the opening hook may have moved it. Writing at `start`
        // would overwrite the group's opening words.
        const std::uint32_t part_command = rdram.read_u32(0x8010FFC8);
        rdram.write_u32(part_command, 0x06000000);
        rdram.write_u32(part_command + 4, 0x0B000100);
        rdram.write_u32(0x8010FFC8, part_command + 8);
        markers.log_car_part(rdram.base(), 33);
        std::vector<std::uint32_t> words;
        for (std::uint32_t at = start; at < rdram.read_u32(0x8010FFC8); at += 4) {
            words.push_back(rdram.read_u32(at));
        }
        return words;
    }

    LogCapture log;
    vantor::PartMarkers markers{{}, {log.file(), log.file()}};
};

TEST_F(PartMarkers, a_tyre_is_drawn_inside_a_tagged_group_with_the_tyre_flags) {
    // Six words open the group, two are the part's own command and two close it: ten words, or 40
    // bytes. The fourth is the tag and the fifth the flags.
    EXPECT_EQ(draw(), (std::vector<std::uint32_t>{0x005A4F52, 0x10000064, 0x6400000C, 0xE3DD3945, 0xAD, 0, 0x06000000,
                                                  0x0B000100, 0x6400000D, 1}));
}

TEST_F(PartMarkers, tags_tell_cars_and_parts_apart_and_only_tyres_get_the_tyre_flags) {
    // In "BODYWORK_LTIRE" the text TIRE begins at the eleventh character, so the 11 characters
    // read end in "LT" and the part is not taken for a tyre.
    const struct {
        std::uint16_t car;
        std::uint8_t kind;
        const char* name;
        std::uint32_t flags;
    } parts[] = {{1, 0x60, "TIRE_FL", 0xAD},
                 {2, 0x20, "TIRE_FL", 0xAD},
                 {1, 0x20, "BODY", 0x29},
                 {1, 0x20, "BODYWORK_LTIRE", 0x29}};
    std::vector<std::uint32_t> tags;
    for (const auto& p : parts) {
        make_part(p.car, p.kind, p.name);
        const std::vector<std::uint32_t> words = draw();
        ASSERT_EQ(words.size(), 10u) << p.name;
        EXPECT_EQ(words[4], p.flags) << p.name << ": the name is read to 11 characters";
        tags.push_back(words[3]);
    }
    EXPECT_EQ(tags[0], 0xE3DD3945u) << "kind 0x60 is tagged like 0x20";
    EXPECT_NE(tags[1], tags[0]);
    EXPECT_NE(tags[2], tags[0]);
    // The last argument is the length of the name, 7 for "TIRE_FL". The tag is the same one the
    // hook wrote for car 1.
    EXPECT_EQ(vantor::car_part_tag(1, "TIRE_FL", 7), 0xE3DD3945u);
}

TEST_F(PartMarkers, other_kinds_get_no_group) {
    make_part(1, 0x21, "TIRE_FL");
    EXPECT_EQ(draw(), (std::vector<std::uint32_t>{0x06000000, 0x0B000100}));
}

TEST_F(PartMarkers, a_group_is_opened_only_where_the_list_has_room_for_it_and_its_end) {
    // At 40 bytes before a buffer's end the opening, the command and the closing fit exactly. At
    // 24 bytes only the opening would fit, so none is written. The last two pointers fail for
    // other reasons: one lies in neither buffer, the other is not a multiple of 8.
    const struct {
        std::uint32_t pointer;
        bool marked;
    } cases[] = {{0x80428000 - 40, true},
                 {0x80428000 - 24, false},
                 {0x80105FC8 - 40, true},
                 {0x80300000, false},
                 {0x80410004, false}};
    for (const auto& c : cases) {
        rdram.write_u32(0x8010FFC8, c.pointer);
        EXPECT_EQ(draw().size(), c.marked ? 10u : 2u) << std::hex << c.pointer;
    }
}

TEST_F(PartMarkers, the_broken_command_pair_of_a_car_model_is_emptied) {
    const std::uint32_t models = 0x80300000;
    // The table at 0x80110050 holds one model address per four bytes, and this fills entry 3. Only
    // the second half of the four words is cleared; the first two must survive.
    rdram.write_u32(0x80110050 + 4 * 3, models);
    const std::uint32_t broken[] = {0x040081FF, 0x0200A868, 0x040C248F, 0x0500A7F8};
    for (std::uint32_t i = 0; i < 4; ++i) {
        rdram.write_u32(models + 0xA9F0 + 4 * i, broken[i]);
    }
    rdram.write_u32(0x80110050 + 4 * 4, 0x807F5600);  // past the last model data that fits
    draw();
    EXPECT_EQ(rdram.read_u32(models + 0xA9F0), 0x040081FFu);
    EXPECT_EQ(rdram.read_u32(models + 0xA9F4), 0x0200A868u);
    EXPECT_EQ(rdram.read_u32(models + 0xA9F8), 0u);
    EXPECT_EQ(rdram.read_u32(models + 0xA9FC), 0u);
}

TEST_F(PartMarkers, the_part_log_shows_the_placement_and_its_matrix) {
    vantor::PartMarkers logging{{.part_log = true}, {log.file(), log.file()}};
    rdram.write_f64(part + 0x18, 1.25);
    rdram.write_f64(part + 0x20, -2.0);
    rdram.write_f64(part + 0x28, 300.0);
    rdram.write_u32(0x8010FFCC, 0);
    const std::uint32_t matrix = 0x80320000;
    // A matrix stores its 16 integer halves first and the 16 fraction halves 32 bytes later. Every
    // fifth element is 1, which makes the identity.
    for (std::uint32_t i = 0; i < 16; ++i) {
        rdram.write_u16(matrix + 2 * i, i % 5 == 0 ? 1 : 0);
        rdram.write_u16(matrix + 32 + 2 * i, 0);
    }
    // Element 12 becomes -3 + 0x8000/65536 = -2.5, which shows that the fraction is added to a
    // signed integer part.
    rdram.write_u16(matrix + 2 * 12, static_cast<std::uint16_t>(-3));
    rdram.write_u16(matrix + 32 + 2 * 12, 0x8000);
    logging.match_tire_part(rdram.base(), drawer_record);
    const std::uint32_t at = rdram.read_u32(0x8010FFC8);
    rdram.write_u32(at, 0x01020040);
    rdram.write_u32(at + 4, matrix & 0x00FFFFFF);
    // The pointer has to move past the matrix command before the closing hook runs, as it does
    // after a real draw.
    rdram.write_u32(0x8010FFC8, at + 8);
    logging.log_car_part(rdram.base(), 12);
    EXPECT_EQ(log.take(),
              "[part] f12 car1 TIRE_FL P 1.2 -2.0 300.0 C 0.0 0.0 0.0 M 1.000 0.000 0.000 0.000 0.000 1.000 0.000 "
              "0.000 0.000 0.000 1.000 0.000 -2.500 0.000 0.000 1.000\n");
}

}  // namespace
