/*
 * Builds display lists in emulated RDRAM, submits them as a task and checks which wheel lists get
 * overwritten with a branch to a modelled copy. The fixture writes prisms as wheels, wraps them in
 * a top-level list and hands the task to the scan; results are read back from the first two words
 * of each wheel list and from the pool counters. `wheels` keeps its patched lists, rejected lists
 * and pool between submissions, so earlier scans affect later ones until the lists are restored.
 */
#include "enhancements/modelled_wheels.h"

#include <gtest/gtest.h>

#include <vector>

#include "enhancements/display_list_check.h"
#include "fixed_options.h"
#include "log_capture.h"
#include "testsupport/rdram.h"
#include "wheel_prism.h"

namespace {

constexpr std::uint32_t task = 0x80300000;
constexpr std::uint32_t top = 0x80200000;
constexpr std::uint32_t end_w0 = 0xB8000000;
constexpr std::uint32_t branch_w0 = 0x06010000;
constexpr std::uint32_t pipe_sync_w0 = prism_first_w0;

class ModelledWheels : public testsupport::RdramTest {
protected:
    ModelledWheels() { options.set(vantor::GameOption::hd_wheels, 1); }

    void put(std::uint32_t at, const std::vector<std::uint32_t>& words) { write_words(rdram, at, words); }
    void put_prism(std::uint32_t list, std::uint32_t vertices, const WheelPrism& prism) {
        write_wheel_prism(rdram, list, vertices, prism);
    }

    // The scan reaches the list through the word at offset 0x30 of the task, so the task must be
    // written before the call.
    void submit(std::uint32_t list) {
        rdram.write_u32(task, 1);
        rdram.write_u32(task + 0x30, list);
        wheels.replace_wheel_display_lists(rdram.base(), task);
    }
    // A top-level list calling each of `lists` in turn.
    void submit_calls(const std::vector<std::uint32_t>& lists) {
        std::vector<std::uint32_t> words;
        for (const std::uint32_t list : lists) {
            words.insert(words.end(), {0x06000000, list});
        }
        words.insert(words.end(), {end_w0, 0});
        put(top, words);
        submit(top);
    }
    // A patch replaces the first command, which in an untouched prism is a pipe sync, so one word
    // tells the two states apart.
    bool patched(std::uint32_t list) const { return rdram.read_u32(list) == branch_w0; }

    // Members are built in this order, and `wheels` takes the options and the log stream, so both
    // must stay above it.
    FixedOptions options;
    LogCapture log;
    vantor::ModelledWheels wheels{options, true, log.file()};
};

constexpr std::uint32_t wheel_a = 0x80210000, wheel_b = 0x80211000, wheel_c = 0x80212000;

TEST_F(ModelledWheels, a_twelve_sided_prism_becomes_a_branch_to_its_replacement) {
    put_prism(wheel_a, 0x80220000, {});
    submit_calls({wheel_a});
    ASSERT_TRUE(patched(wheel_a));
    // The branch carries the address without its top byte: 0x00480000 stands for the copy at
    // 0x80480000.
    EXPECT_EQ(rdram.read_u32(wheel_a + 4), 0x00480000u);
    // The replacement starts with a pipe sync, the wheel's own render mode, then its matrix.
    EXPECT_EQ(rdram.read_u32(0x80480000), pipe_sync_w0);
    EXPECT_EQ(rdram.read_u32(0x80480008), 0xB7000000u);
    EXPECT_EQ(rdram.read_u32(0x8048000C), 0x00020000u);
    EXPECT_EQ(rdram.read_u32(0x80480010), 0x01040040u);
    // The patched task still passes the display-list check, replacement and all.
    vantor::DisplayListCheck check{{}, log.file()};
    check.check_display_list(rdram.base(), task, {});
    EXPECT_EQ(check.errors(), 0u);
    // The top list is only a call and an end, so a count above 100 shows that the walk went on
    // into the called lists.
    EXPECT_GT(check.commands_walked(), 100u);

    // The rim points lie on whole units, a little inside the circle of radius 20.
    const std::string line = log.take();
    // rfind with position 0 matches only at the start of the line, which leaves the pool figures
    // after it free to change.
    EXPECT_EQ(line.rfind("[wheels] 80210000: r 19.8 half width 5.0 outer +1 -> 80480000 (pool ", 0), 0u) << line;
}

TEST_F(ModelledWheels, lists_that_are_no_wheels_stay_as_they_are) {
    const struct {
        const char* name;
        WheelPrism prism;
    } cases[] = {
        {"sixteen sides", {.sides = 16}},
        {"a matrix load", {.with_matrix = true}},
        {"too thin", {.half_width = 1}},
        {"too small for its width", {.radius = 4, .half_width = 10}},
    };
    std::uint32_t list = wheel_a;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_prism(list, list + 0x800, c.prism);
        submit_calls({list});
        EXPECT_FALSE(patched(list));
        // Each case needs a fresh address, because a list once found to be no wheel is not read
        // again at the old one.
        list += 0x1000;
    }
    EXPECT_EQ(wheels.pool_next_free(), vantor::wheel_pool_start);
}

TEST_F(ModelledWheels, a_list_found_no_wheel_is_not_read_again_until_the_caches_are_emptied) {
    put_prism(wheel_a, 0x80220000, {.with_matrix = true});
    submit_calls({wheel_a});
    // The matrix load becomes a render-mode command; the words of the list's key stay.
    put(wheel_a + 16, {0xB7000000, 0});
    // The prism would now be accepted, so staying unpatched proves that the first verdict was
    // remembered rather than worked out again.
    submit_calls({wheel_a});
    EXPECT_FALSE(patched(wheel_a));

    wheels.restore_wheel_display_lists(rdram.base());
    submit_calls({wheel_a});
    EXPECT_TRUE(patched(wheel_a));
}

TEST_F(ModelledWheels, wheels_of_one_shape_share_a_replacement_and_a_mirrored_one_gets_its_own) {
    put_prism(wheel_a, 0x80220000, {});
    put_prism(wheel_b, 0x80221000, {});
    put_prism(wheel_c, 0x80222000, {.outer = -1});
    submit_calls({wheel_a, wheel_b, wheel_c});
    ASSERT_TRUE(patched(wheel_a) && patched(wheel_b) && patched(wheel_c));
    EXPECT_EQ(rdram.read_u32(wheel_a + 4), rdram.read_u32(wheel_b + 4));
    EXPECT_NE(rdram.read_u32(wheel_a + 4), rdram.read_u32(wheel_c + 4));
    // This counts lists, not replacements: three lists are patched although wheels a and b share
    // one copy.
    EXPECT_EQ(wheels.patched_lists(), 3u);
    // A patched list is left alone by later scans.
    const std::uint32_t used = wheels.pool_next_free();
    submit_calls({wheel_a, wheel_b, wheel_c});
    EXPECT_EQ(wheels.pool_next_free(), used);
}

TEST_F(ModelledWheels, calls_are_followed_to_depth_five_and_only_segments_below) {
    // Levels 1..6 in a chain; level 5 calls wheel a, level 6 calls wheel b and points segment 5 at
    // wheel c, which the top list calls through the segment after the chain returns.
    constexpr std::uint32_t levels = 0x80230000;
    const auto level = [](std::uint32_t depth) { return levels + 0x100 * depth; };
    // The call through segment 5 must come second: the segment is set at level 6, so it resolves
    // to wheel c only once the chain has been walked.
    put(top, {0x06000000, level(1), 0x06000000, 0x05000000, end_w0, 0});
    for (std::uint32_t depth = 1; depth <= 4; ++depth) {
        put(level(depth), {0x06000000, level(depth + 1), end_w0, 0});
    }
    put(level(5), {0x06000000, wheel_a, 0x06000000, level(6), end_w0, 0});
    put(level(6), {0xBC001406, wheel_c & 0xFFFFFF, 0x06000000, wheel_b, end_w0, 0});
    put_prism(wheel_a, 0x80220000, {});
    put_prism(wheel_b, 0x80221000, {});
    put_prism(wheel_c, 0x80222000, {});
    submit(top);
    EXPECT_TRUE(patched(wheel_a));
    EXPECT_FALSE(patched(wheel_b));
    EXPECT_TRUE(patched(wheel_c));
}

TEST_F(ModelledWheels, a_task_is_scanned_for_its_first_30000_commands_only) {
    for (const std::uint32_t before : {29999u, 30000u}) {
        SCOPED_TRACE(before);
        // Without this the second round would start with wheel a already known from the first.
        wheels.restore_wheel_display_lists(rdram.base());
        put_prism(wheel_a, 0x80220000, {});
        std::vector<std::uint32_t> words;
        // The call to the wheel is command number `before` + 1. After 29999 syncs it is the
        // 30000th and still inside the budget; after 30000 it is the 30001st and is not reached.
        for (std::uint32_t k = 0; k < before; ++k) {
            words.insert(words.end(), {pipe_sync_w0, 0});
        }
        words.insert(words.end(), {0x06000000, wheel_a, end_w0, 0});
        put(0x80400000, words);
        submit(0x80400000);
        EXPECT_EQ(patched(wheel_a), before < vantor::ModelledWheels::scan_budget);
    }
}

TEST_F(ModelledWheels, switching_off_restores_every_list_and_on_again_starts_an_empty_pool) {
    put_prism(wheel_a, 0x80220000, {});
    put_prism(wheel_c, 0x80222000, {.outer = -1});
    submit_calls({wheel_a, wheel_c});
    ASSERT_TRUE(patched(wheel_a) && patched(wheel_c));

    options.set(vantor::GameOption::hd_wheels, 0);
    // The option is acted on when a task is submitted, so the lists come back during this scan.
    // `top` still holds the calls to both wheels.
    submit(top);
    for (const std::uint32_t list : {wheel_a, wheel_c}) {
        EXPECT_EQ(rdram.read_u32(list), pipe_sync_w0);
        EXPECT_EQ(rdram.read_u32(list + 4), 0u);
    }
    EXPECT_EQ(wheels.pool_next_free(), vantor::wheel_pool_start);
    EXPECT_EQ(wheels.patched_lists(), 0u);

    options.set(vantor::GameOption::hd_wheels, 1);
    // Wheel c came second in the first scan. Getting the pool's first address now shows that
    // nothing of the earlier layout is kept.
    submit_calls({wheel_c});
    EXPECT_EQ(rdram.read_u32(wheel_c + 4), 0x00480000u);
}

}  // namespace
