// Voice allocation by priority with stealing, and the voice calls that queue timed changes.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "synth_harness.h"

namespace {

using namespace sound_test;
using game::FilterParam;
using game::ParamUpdate;
using game::PhysicalVoice;
using game::SynthVoice;

// Guest addresses of the test's own records. The voices have 0x200 bytes before voice_config
// begins, so a test that uses higher indices must keep SynthVoice::size times the count within
// that.
constexpr std::uint32_t synth_voices = 0x80320000;  // SynthVoice::size apart
constexpr std::uint32_t voice_config = 0x80320200;
// Output word that take_physical_voice fills with the address of the voice it took.
constexpr std::uint32_t taken_word = 0x80320300;

// Shared helpers for the voice tests. A SynthVoice is what callers hold, and it points to a
// PhysicalVoice only while it owns one. Changes to it are observed through the recorded
// env_mixer_set_param calls.
class VoicesTest : public SynthTest {
protected:
    // Only a view on guest memory: nothing is initialised here, so a test that needs a voice
    // without a physical voice clears that field itself.
    SynthVoice synth_voice(std::uint32_t index) { return {rdram.base(), synth_voices + SynthVoice::size * index}; }

    // Allocates driver voice `index` with a priority; v0.
    std::uint32_t allocate(std::uint32_t index, std::int16_t priority, std::uint8_t unity_pitch = 0) {
        // One config record is reused and rewritten by each call, so only the latest allocation's
        // settings remain in it.
        const game::VoiceConfig config{rdram.base(), voice_config};
        config.priority().set(priority);
        config.effect_bus().set(0);
        config.unity_pitch().set(unity_pitch);
        return call(allocate_synth_voice, {globals_address, synth_voice(index).address(), voice_config});
    }

    // The updates handed to the voices' envelope mixers, in order.
    std::vector<ParamUpdate> queued_updates() {
        std::vector<ParamUpdate> updates;
        for (const auto& c : fakes.calls_to("env_mixer_set_param")) {
            // Other parameter calls to the mixer are skipped; for add_update the third argument is
            // the guest address of the update.
            if (c.a[1] == static_cast<std::uint32_t>(FilterParam::add_update)) {
                updates.push_back({rdram.base(), c.a[2]});
            }
        }
        return updates;
    }
    // Head of the list of unused updates, 0 once all are queued.
    std::uint32_t free_updates() { return driver().free_updates().get(); }
};

TEST_F(VoicesTest, a_released_voice_is_taken_first_then_a_free_one) {
    create(3, 4);
    const std::uint32_t released = voice(0).address();
    call(take_physical_voice, {globals_address, taken_word, 1});  // the free list's first: the last voice
    EXPECT_EQ(rdram.read_u32(taken_word), voice(2).address());
    // Voice 0 goes to the released list without having been taken, which leaves voice 1 at the
    // head of the free list. The next take can therefore tell the two lists apart.
    call(release_voice, {globals_address, released});

    // A result of 0 means no steal was needed; the voice itself comes back through taken_word.
    EXPECT_EQ(call(take_physical_voice, {globals_address, taken_word, 1}), 0u);
    EXPECT_EQ(rdram.read_u32(taken_word), released);
    EXPECT_EQ(driver().released_voices().next().get(), 0u);
    // A taken voice is linked in at the head of the allocated list, which is why later tests see
    // the newest allocation first.
    EXPECT_EQ(driver().allocated_voices().next().get(), released);
    EXPECT_EQ(driver().free_voices().next().get(), voice(1).address());
}

TEST_F(VoicesTest, a_steal_takes_the_last_voice_of_the_lowest_owner_priority_not_above_the_request) {
    create(3, 8);
    ASSERT_EQ(allocate(0, 3), 1u);  // voice 2
    ASSERT_EQ(allocate(1, 3), 1u);  // voice 1
    ASSERT_EQ(allocate(2, 7), 1u);  // voice 0; the allocated list is now voices 0, 1, 2
    const auto take = [&](std::int32_t priority) {
        // The marker shows whether the call wrote its output: a failed take must leave 0xCAFE in
        // place.
        rdram.write_u32(taken_word, 0xCAFE);
        const std::uint32_t stolen = call(take_physical_voice, {globals_address, taken_word, priority});
        return std::pair{stolen, rdram.read_u32(taken_word)};
    };
    // Priorities along the list are 3 for voices 1 and 2 and 7 for voice 0. A request of 5 rules
    // out voice 0, and the tie goes to the voice further down the list. Taking changes neither
    // owner nor order, so the next request finds voice 2 again.
    EXPECT_EQ(take(5), std::pair(1u, voice(2).address())) << "the later of the two with priority 3";
    EXPECT_EQ(take(0x10007), std::pair(1u, voice(2).address())) << "the priority is the low 16 bits";
    EXPECT_EQ(take(2), std::pair(0u, 0xCAFEu)) << "every owner outranks the request";

    // A nonzero start offset marks a voice whose steal is still under way, and such a voice is
    // passed over.
    voice(2).start_offset().set(0x200);  // being taken over already
    EXPECT_EQ(take(5), std::pair(1u, voice(1).address()));
    voice(1).start_offset().set(0x200);
    EXPECT_EQ(take(5), std::pair(0u, 0xCAFEu));
    // Equal priority is enough to steal: with voices 1 and 2 excluded, a request of 7 gets the
    // voice owned at 7.
    EXPECT_EQ(take(7), std::pair(1u, voice(0).address()));
}

TEST_F(VoicesTest, a_stolen_voice_fades_and_stops_before_its_new_owner_plays_it) {
    create(1, 8);
    ASSERT_EQ(allocate(0, 3), 1u);
    const PhysicalVoice pv = voice(0);
    driver().parameter_time().set(0x1230);

    ASSERT_EQ(allocate(1, 5), 1u);
    EXPECT_EQ(synth_voice(1).physical_voice().get(), pv.address());
    EXPECT_EQ(synth_voice(0).physical_voice().get(), 0u);
    EXPECT_EQ(pv.owner().get(), synth_voice(1).address());
    // 0x200 is 512 samples, the delay that all changes from the new owner get while the old sound
    // ends.
    EXPECT_EQ(pv.start_offset().get(), 0x200);
    const std::vector<ParamUpdate> steal = queued_updates();
    ASSERT_EQ(steal.size(), 2u);
    EXPECT_EQ(steal[0].code().get(), static_cast<std::uint16_t>(FilterParam::set_volume));
    EXPECT_EQ(steal[0].time().get(), 0x1230);
    EXPECT_EQ(steal[0].data(0).get(), 0u);
    // The fade to volume 0 lasts 0x1C0 = 448 samples, so it is over 64 samples before the stop at
    // 0x1230 + 0x200 = 0x1430.
    EXPECT_EQ(steal[0].data(1).get(), 0x1C0u);
    EXPECT_EQ(steal[1].code().get(), static_cast<std::uint16_t>(FilterParam::stop_voice));
    EXPECT_EQ(steal[1].time().get(), 0x1430);
    for (const ParamUpdate& update : steal) {
        // Each update is handed over singly, not as a linked chain.
        EXPECT_EQ(update.next().get(), 0u);
    }
    for (const auto& c : fakes.calls_to("env_mixer_set_param")) {
        EXPECT_EQ(c.a[0], pv.env_mixer().address());
    }

    call(set_voice_pan, {globals_address, synth_voice(1).address(), 64});
    EXPECT_EQ(queued_updates().back().time().get(), 0x1430) << "the new owner's changes wait 512 samples";
    call(set_voice_pan, {globals_address, synth_voice(0).address(), 64});
    EXPECT_EQ(queued_updates().size(), 3u) << "the old owner has no voice to change";
}

TEST_F(VoicesTest, a_steal_queues_what_free_updates_allow_and_changes_owner_regardless) {
    // Codes 11 and 15 are the fade and the stop. With a single update left the fade is queued and
    // the stop is dropped.
    const struct {
        std::int32_t updates;
        std::vector<std::uint16_t> codes;
    } cases[] = {{0, {}}, {1, {11}}, {2, {11, 15}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updates);
        // The driver is created anew for each case, so the global is cleared first, and the
        // recorded calls too, or queued_updates would return the codes of earlier cases.
        rdram.write_u32(game::synth_driver_u32_800A9BB0.address, 0);
        fakes.calls.clear();
        create(1, c.updates);
        ASSERT_EQ(allocate(0, 3), 1u);
        ASSERT_EQ(allocate(1, 3), 1u);
        std::vector<std::uint16_t> codes;
        for (const ParamUpdate& update : queued_updates()) {
            codes.push_back(update.code().get());
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(synth_voice(1).physical_voice().get(), voice(0).address());
        EXPECT_EQ(synth_voice(0).physical_voice().get(), 0u);
        EXPECT_EQ(voice(0).owner().get(), synth_voice(1).address());
        EXPECT_EQ(free_updates(), 0u);
    }
}

TEST_F(VoicesTest, each_voice_call_queues_its_change_at_the_parameter_time_plus_the_voice_offset) {
    create(1, 8);
    // The unity pitch of 1 given here is stored with the voice and should reappear only in the
    // start update.
    ASSERT_EQ(allocate(0, 3, 1), 1u);
    // With the parameter time of 0x40 below, every update must be stamped 0x40 + 0x10 = 0x50.
    voice(0).start_offset().set(0x10);
    driver().parameter_time().set(0x40);
    const std::uint32_t v = synth_voice(0).address();
    const std::uint32_t pitch = std::bit_cast<std::uint32_t>(1.5f);
    const struct {
        const char* call;
        vantor::GameFunction* function;
        std::vector<std::uint32_t> args;  // after the driver and the voice
        FilterParam code;
        std::uint32_t data0;
        std::uint32_t data1;
        std::uint16_t unity_pitch;
    } cases[] = {
        {"stop", stop_synth_voice, {}, FilterParam::stop_voice, testsupport::poison_word, testsupport::poison_word, 0},
        {"effect mix", set_voice_effect_mix, {0x1FF}, FilterParam::set_effect_mix, 0xFF, testsupport::poison_word, 0},
        {"start", start_synth_voice, {0x80201234}, FilterParam::start_voice, 0x80201234, testsupport::poison_word, 1},
        {"volume", set_voice_volume, {0x18000, 10000}, FilterParam::set_volume, 0xFFFF8000, 432, 0},
        {"pan", set_voice_pan, {0x140}, FilterParam::set_pan, 0x40, testsupport::poison_word, 0},
        {"pitch", set_voice_pitch, {pitch}, FilterParam::set_pitch, pitch, testsupport::poison_word, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Read before the call, since the call removes this head from the free list.
        const ParamUpdate fresh{rdram.base(), free_updates()};
        testsupport::poison(rdram, fresh.address() + 0x08, ParamUpdate::size - 0x08);
        std::vector<std::uint32_t> args{globals_address, v};
        args.insert(args.end(), c.args.begin(), c.args.end());
        call_args(c.function, args);
        const ParamUpdate update = queued_updates().back();
        EXPECT_EQ(update.address(), fresh.address());
        EXPECT_EQ(update.next().get(), 0u);
        EXPECT_EQ(update.time().get(), 0x50);
        EXPECT_EQ(update.code().get(), static_cast<std::uint16_t>(c.code));
        EXPECT_EQ(update.data(0).get(), c.data0);
        EXPECT_EQ(update.data(1).get(), c.data1);
        if (c.code == FilterParam::start_voice) {
            EXPECT_EQ(update.unity_pitch().get(), c.unity_pitch);
        }
    }
}

TEST_F(VoicesTest, a_voice_call_without_a_physical_voice_or_a_free_update_queues_nothing) {
    create(1, 1);
    const std::uint32_t unallocated = synth_voice(1).address();
    synth_voice(1).physical_voice().set(0);
    ASSERT_EQ(allocate(0, 3), 1u);
    for (vantor::GameFunction* voice_call :
         {stop_synth_voice, set_voice_effect_mix, start_synth_voice, set_voice_volume, set_voice_pan, set_voice_pitch}) {
        // Six functions share one argument list; those that take fewer arguments ignore the
        // trailing ones.
        call_args(voice_call, {globals_address, unallocated, 1, 1});
    }
    EXPECT_TRUE(queued_updates().empty());
    // This also shows that allocating a free voice costs no update, unlike a steal.
    EXPECT_NE(free_updates(), 0u) << "no update was taken";

    call(stop_synth_voice, {globals_address, synth_voice(0).address()});  // takes the only update
    ASSERT_EQ(queued_updates().size(), 1u);
    // The voice is valid here but the free list is empty, so the change is dropped.
    call(set_voice_pan, {globals_address, synth_voice(0).address(), 1});
    EXPECT_EQ(queued_updates().size(), 1u);
}

TEST_F(VoicesTest, microseconds_become_whole_steps_of_16_samples) {
    create(0, 0);
    const struct {
        std::int32_t rate;
        std::int32_t microseconds;
        std::uint32_t samples;
    } cases[] = {
        {44100, 0, 0},      {44100, 181, 0},   // 7.98 samples
        {44100, 340, 0},                       // 14.99 + 0.5 still truncates below 16
        {44100, 352, 16},                      // 15.52 + 0.5
        {44100, 10000, 432}, {44100, 1000000, 44096}, {32000, 1000, 32}, {44100, -10000, 0xFFFFFE40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microseconds);
        driver().output_rate().set(c.rate);
        const std::uint32_t samples = call(microseconds_to_samples, {globals_address, c.microseconds});
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(samples % 16, 0u);
    }
}

}  // namespace
