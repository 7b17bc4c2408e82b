// A background layout whose width shifts to 0 stops the program at the game's division guard.

#include <cstdio>

#include "sprite_fixture.h"
#include "testsupport/death_tests.h"
#include "testsupport/standard_streams.h"

namespace {

[[maybe_unused]] const bool threadsafe_death_tests = testsupport::use_threadsafe_death_tests();

using ::testing::ExitedWithCode;

class SpriteBreak : public sprite_test::SpriteTest {
protected:
    static constexpr std::uint32_t image = 0x80330000;
    void write_image(std::uint16_t image_width, std::uint16_t frame_width, std::uint16_t load_method,
                     std::uint8_t texel_size) {
        rdram.write_u16(image + 0x02, image_width);
        rdram.write_u16(image + 0x06, frame_width);
        rdram.write_u16(image + 0x14, load_method);
        rdram.write_u8(image + 0x16, 0);
        rdram.write_u8(image + 0x17, texel_size);
    }
    // The trap reports on standard output; death tests read standard error.
    void call_reporting_on_stderr() {
        testsupport::join_standard_output_to_error();
        call(prepare_sprite_bitmaps, {image});
    }
};

TEST_F(SpriteBreak, a_block_width_that_shifts_to_zero_stops_at_the_block_division) {
    write_image(15, 0, 0x0033, 2);  // 15 >> 4 = 0
    EXPECT_EXIT(call_reporting_on_stderr(), ExitedWithCode(1), "^Encountered break at original vram 0x8004FC30\n$");
}

TEST_F(SpriteBreak, a_line_width_that_wraps_to_zero_stops_at_the_line_division) {
    write_image(320, 0xFFFF, 0x0000, 6);  // shift 0: 0xFFFF + 1 wraps to 0
    EXPECT_EXIT(call_reporting_on_stderr(), ExitedWithCode(1), "^Encountered break at original vram 0x8004FCF8\n$");
}

}  // namespace
