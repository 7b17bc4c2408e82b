// The synthesiser's creation, the audio library's start and end, players, and the parameters of
// the buses and the output filter.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "synth_harness.h"

namespace {

using namespace sound_test;
using game::AudioFilter;
using game::FilterKind;
using game::FilterParam;

// As the plain word that a set-parameter handler receives in a1 and that the recorded calls hold.
constexpr auto set_source = static_cast<std::uint32_t>(FilterParam::set_source);

// A recorded call as name and a0-a2.
struct Call {
    std::string name;
    std::uint32_t a0, a1, a2;
    // Lets whole vectors of calls be compared, so a missing, extra or reordered call fails the
    // test as well as a wrong argument.
    bool operator==(const Call&) const = default;
};
// Found by the test library when a comparison fails, so that addresses are printed in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << c.name << std::hex << "(0x" << c.a0 << ", 0x" << c.a1 << ", 0x" << c.a2 << ")";
}

class SynthesizerTest : public SynthTest {
protected:
    // Holds just the calls that went through a recording fake, in the order they were made.
    // Translated routines such as init_filter leave no entry here.
    std::vector<Call> filter_calls() const {
        std::vector<Call> calls;
        for (const auto& c : fakes.calls) {
            calls.push_back({c.name, c.a[0], c.a[1], c.a[2]});
        }
        return calls;
    }
    // Checks the part that every filter record shares. Input and output are expected to be 0, as
    // these records have just been created.
    void expect_filter(const AudioFilter& filter, FilterKind kind, std::uint32_t pull, std::uint32_t set_param,
                       std::uint32_t source) {
        EXPECT_EQ(filter.kind().get(), static_cast<std::int32_t>(kind));
        EXPECT_EQ(filter.pull_handler().get(), pull);
        EXPECT_EQ(filter.set_param_handler().get(), set_param);
        EXPECT_EQ(filter.source().get(), source);
        EXPECT_EQ(filter.input().get(), 0);
        EXPECT_EQ(filter.output().get(), 0);
    }
};

TEST_F(SynthesizerTest, creation_takes_the_graph_from_the_heap_in_order_and_wires_it) {
    const game::SynthDriver d = create(2, 3);
    // Output 28, aux bus 76, its table, main bus 32, its table, two voices, three updates, each
    // rounded to 16.
    constexpr std::uint32_t output = heap_block, aux = heap_block + 0x20, aux_table = heap_block + 0x70,
                            main = heap_block + 0x80, main_table = heap_block + 0xA0, voices = heap_block + 0xB0,
                            updates = heap_block + 0x270;
    // Three updates of 28 bytes make 84, rounded up to 96 (0x60), so the heap ends at 0x270 + 0x60
    // = 0x2D0. An additional or missing allocation would move this address.
    EXPECT_EQ(game::SoundHeap(rdram.base(), heap_address).next_free().get(), heap_block + 0x2D0);
    EXPECT_EQ(rdram.read_u32(game::synth_driver_u32_800A9BB0.address), globals_address);
    EXPECT_EQ(d.players().get(), 0u);
    EXPECT_EQ(d.sample_clock().get(), 0);
    EXPECT_EQ(d.parameter_time().get(), 0);
    EXPECT_EQ(d.voice_count().get(), 2);
    EXPECT_EQ(d.chunk_size().get(), 160);
    EXPECT_EQ(d.output_rate().get(), output_rate);
    EXPECT_EQ(d.dma_setup().get(), dma_setup_routine);
    EXPECT_EQ(d.heap().get(), heap_address);
    EXPECT_EQ(d.output_filter().get(), output);
    EXPECT_EQ(d.aux_buses().get(), aux);
    EXPECT_EQ(d.aux_bus_count().get(), 1);
    EXPECT_EQ(d.main_bus().get(), main);

    const game::OutputFilter out{rdram.base(), output};
    // The output filter names the main bus as its single source. The buses below keep source 0 in
    // this field and list their sources in a table instead.
    expect_filter(out, FilterKind::output, game::address::output_filter_pull, game::address::output_filter_set_param,
                  main);
    EXPECT_EQ(out.output_address().get(), 0u);
    EXPECT_EQ(out.created().get(), 1);
    const game::MainBus main_bus{rdram.base(), main};
    expect_filter(main_bus, FilterKind::main_bus, game::address::main_bus_pull, game::address::main_bus_set_param, 0);
    EXPECT_EQ(main_bus.source_table().get(), main_table);
    EXPECT_EQ(main_bus.capacity().get(), 2);
    // An assertion, because reading entry 0 makes sense only if the table has been filled.
    ASSERT_EQ(main_bus.source_count().get(), 1);
    EXPECT_EQ(main_bus.source_at(0).get(), aux);
    const game::AuxBus aux_bus = d.aux_bus(0);
    expect_filter(aux_bus, FilterKind::aux_bus, game::address::aux_bus_pull, game::address::aux_bus_set_param, 0);
    EXPECT_EQ(aux_bus.source_table().get(), aux_table);
    EXPECT_EQ(aux_bus.capacity().get(), 2);
    // The capacity and the count are both 2 here, one entry for each voice.
    ASSERT_EQ(aux_bus.source_count().get(), 2);

    // The expected order is voice by voice, and within a voice from the sample loader at 0x10
    // through the resampler at 0x58 to the envelope mixer at 0x8C. Each stage is initialised
    // before its source is set to the stage before it.
    std::vector<Call> expected;
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t v = voices + game::PhysicalVoice::size * i;
        EXPECT_EQ(aux_bus.source_at(static_cast<std::int32_t>(i)).get(), v + 0x8C);
        const game::PhysicalVoice pv{rdram.base(), v};
        EXPECT_EQ(pv.owner().get(), 0u);
        // Parameters enter a voice at its envelope mixer, the same record that the aux bus pulls.
        EXPECT_EQ(pv.parameter_entry().get(), v + 0x8C);
        expected.insert(expected.end(), {
                                            {"init_load_filter", v + 0x10, dma_setup_routine, heap_address},
                                            {"load_filter_set_param", v + 0x10, set_source, 0},
                                            {"init_resampler", v + 0x58, heap_address, testsupport::poison_word},
                                            {"func_80059160", v + 0x58, set_source, v + 0x10},
                                            {"init_env_mixer", v + 0x8C, heap_address, testsupport::poison_word},
                                            {"env_mixer_set_param", v + 0x8C, set_source, v + 0x58},
                                        });
    }
    // These two init routines take two arguments, so their recorded a2 is whatever the register
    // happened to hold. It is overwritten with the value used in the expected calls, or the
    // comparison would depend on leftovers.
    std::vector<Call> calls = filter_calls();
    for (Call& c : calls) {
        if (c.name == "init_resampler" || c.name == "init_env_mixer") {
            c.a2 = testsupport::poison_word;  // not an argument
        }
    }
    EXPECT_EQ(calls, expected);

    // Each voice is linked after the free list's head, so the list runs from the last voice.
    const std::uint32_t v0 = voices, v1 = voices + game::PhysicalVoice::size;
    EXPECT_EQ(d.free_voices().next().get(), v1);
    EXPECT_EQ(game::ListNode(rdram.base(), v1).next().get(), v0);
    EXPECT_EQ(game::ListNode(rdram.base(), v1).previous().get(), d.free_voices().address());
    EXPECT_EQ(game::ListNode(rdram.base(), v0).next().get(), 0u);
    EXPECT_EQ(game::ListNode(rdram.base(), v0).previous().get(), v1);
    // An empty list is a head whose two links are 0.
    for (const game::ListNode& list : {d.allocated_voices(), d.released_voices()}) {
        EXPECT_EQ(list.next().get(), 0u);
        EXPECT_EQ(list.previous().get(), 0u);
    }
    // The updates' free list starts at the last record.
    std::vector<std::uint32_t> free_updates;
    // Follows the links until the 0 that ends the list, so both the order and the number of
    // records are checked.
    for (std::uint32_t u = d.free_updates().get(); u != 0; u = game::ParamUpdate(rdram.base(), u).next().get()) {
        free_updates.push_back(u);
    }
    // The records are 28 bytes apart: the third, at 56, comes first and the one at 0 last.
    EXPECT_EQ(free_updates, (std::vector<std::uint32_t>{updates + 56, updates + 28, updates}));
}

TEST_F(SynthesizerTest, an_effect_sits_between_the_aux_bus_and_the_main_bus) {
    // Effect type 2 makes creation attach an effect, while the default of 0 in the other tests
    // leaves the aux bus wired straight to the main bus.
    const game::SynthDriver d = create(2, 3, 2);
    const game::AuxBus aux = d.aux_bus(0);
    const std::uint32_t effect = aux.effect_address();
    // The effect's record lies inside the aux bus's own 76 bytes, after the 32 that a bus takes,
    // and so needs no heap block of its own.
    EXPECT_EQ(effect, aux.address() + 0x20);
    // The voices' fakes record their calls in the same list, so the effect's are picked out by
    // name.
    const std::vector<Call> effect_calls = [&] {
        std::vector<Call> calls;
        for (const Call& c : filter_calls()) {
            if (c.name.starts_with("init_effect") || c.name.starts_with("effect_")) {
                calls.push_back(c);
            }
        }
        return calls;
    }();
    EXPECT_EQ(effect_calls, (std::vector<Call>{{"init_effect", effect, config_address, heap_address},
                                               {"effect_set_param", effect, set_source, aux.address()}}));
    const game::MainBus main{rdram.base(), d.main_bus().get()};
    // Still one source: the main bus pulls the effect, which in turn has the aux bus as its
    // source. Were the aux bus listed too, its sound would also reach the main bus directly.
    ASSERT_EQ(main.source_count().get(), 1);
    EXPECT_EQ(main.source_at(0).get(), effect);
    // 0x10000 has 0 in its low 16 bits and so means bus 0. This comes last because it attaches an
    // effect to a bus that already has one.
    EXPECT_EQ(call(attach_effect, {globals_address, 0x10000u, config_address, heap_address}), effect)
        << "the bus index is the low 16 bits";
}

TEST_F(SynthesizerTest, the_library_starts_once_and_its_end_stops_the_players) {
    const game::SynthDriver d = create(1, 1);
    const std::uint32_t heap_used = game::SoundHeap(rdram.base(), heap_address).next_free().get();
    // A different globals address is passed on purpose: a second start that took effect would
    // change the driver pointer or use up more of the heap.
    call(init_audio_library, {globals_address + 0x1000, config_address});
    EXPECT_EQ(rdram.read_u32(game::synth_driver_u32_800A9BB0.address), globals_address);
    EXPECT_EQ(game::SoundHeap(rdram.base(), heap_address).next_free().get(), heap_used);

    // Gives the close a player list that is not empty, so that the 0 expected afterwards is its
    // doing.
    add_player(0, 1000);
    call(close_audio_library, {globals_address});
    EXPECT_EQ(d.players().get(), 0u);
    EXPECT_EQ(rdram.read_u32(game::synth_driver_u32_800A9BB0.address), 0u);

    // A marker rather than a real player. With the driver pointer at 0 the second close must
    // return before it touches the list.
    d.players().set(0x1234);
    call(close_audio_library, {globals_address});
    EXPECT_EQ(d.players().get(), 0x1234u) << "without a library nothing is closed";
}

TEST_F(SynthesizerTest, a_new_player_goes_first_and_is_due_at_once) {
    const game::SynthDriver d = create(0, 0);
    // Moved away from 0 before the players are added, so that a due time copied from the clock can
    // be told from one that was merely cleared.
    d.sample_clock().set(0x500);
    const game::SynthPlayer first = add_player(0, 1000);
    const game::SynthPlayer second = add_player(1, 1000);
    // The later player becomes the head and links to the earlier one, whose own link stays 0 as
    // the end of the list.
    EXPECT_EQ(d.players().get(), second.address());
    EXPECT_EQ(second.next().get(), first.address());
    EXPECT_EQ(first.next().get(), 0u);
    EXPECT_EQ(first.next_time().get(), 0x500);
    EXPECT_EQ(second.next_time().get(), 0x500);
}

TEST_F(SynthesizerTest, updates_are_taken_from_and_given_back_to_the_head_of_the_free_list) {
    const game::SynthDriver d = create(0, 2);
    // Both records are noted before anything is taken, since taking one clears its link.
    const std::uint32_t first = d.free_updates().get();
    const std::uint32_t second = game::ParamUpdate(rdram.base(), first).next().get();
    EXPECT_EQ(call(new_param_update), first);
    EXPECT_EQ(game::ParamUpdate(rdram.base(), first).next().get(), 0u);
    EXPECT_EQ(d.free_updates().get(), second);
    EXPECT_EQ(call(new_param_update), second);
    // Running out is an ordinary result that callers have to expect: the answer is 0.
    EXPECT_EQ(call(new_param_update), 0u) << "none left";

    // The free list is empty at this point, so the record given back becomes both its head and its
    // end.
    call(free_param_update, {first});
    EXPECT_EQ(d.free_updates().get(), first);
    EXPECT_EQ(game::ParamUpdate(rdram.base(), first).next().get(), 0u);
    call(free_param_update, {second});
    EXPECT_EQ(game::ParamUpdate(rdram.base(), second).next().get(), first);
    // The record freed last is handed out first.
    EXPECT_EQ(call(new_param_update), second);
}

TEST_F(SynthesizerTest, buses_take_added_sources_and_ignore_every_other_parameter) {
    const game::SynthDriver d = create(1, 0);
    const game::MainBus main{rdram.base(), d.main_bus().get()};
    const game::AuxBus aux = d.aux_bus(0);
    // Both buses are viewed through their common base type, so one loop can check them. The views
    // are copies, but they refer to the same records in RDRAM.
    for (const game::FilterBus& bus : {static_cast<game::FilterBus>(main), static_cast<game::FilterBus>(aux)}) {
        // Taken from the record, so each bus is tested through the handler that creation gave it.
        const std::uint32_t handler = bus.set_param_handler().get();
        // Both buses already have one source here, the aux bus for the main bus and the single
        // voice for the aux bus, so the counts are compared with the earlier value and not with 0.
        const std::int32_t before = bus.source_count().get();
        const std::uint32_t source_before = bus.source().get();
        for (const FilterParam ignored : {FilterParam::set_source, FilterParam::reset, FilterParam::set_output_address}) {
            EXPECT_EQ(call(handler, {bus.address(), static_cast<std::uint32_t>(ignored), 0x80123450u}), 0u);
        }
        EXPECT_EQ(bus.source_count().get(), before);
        EXPECT_EQ(bus.source().get(), source_before);
        EXPECT_EQ(call(handler, {bus.address(), static_cast<std::uint32_t>(FilterParam::add_source), 0x80123450u}), 0u);
        EXPECT_EQ(bus.source_count().get(), before + 1);
        // The old count is the index of the new entry, which shows that sources are appended.
        EXPECT_EQ(bus.source_at(before).get(), 0x80123450u);
    }
}

TEST_F(SynthesizerTest, the_output_filter_takes_its_source_and_output_address) {
    const game::SynthDriver d = create(0, 0);
    const game::OutputFilter out{rdram.base(), d.output_filter().get()};
    // Returns the handler's result, which is expected to be 0 for the codes it uses and for the
    // one it ignores.
    const auto set = [&](FilterParam code, std::uint32_t value) {
        return call(output_filter_set_param, {out.address(), static_cast<std::uint32_t>(code), value});
    };
    EXPECT_EQ(set(FilterParam::set_output_address, 0x80350000), 0u);
    EXPECT_EQ(set(FilterParam::set_source, 0x80123450), 0u);
    // Sent after set_source with a different address, so that the source check below would notice
    // if this code replaced it.
    EXPECT_EQ(set(FilterParam::add_source, 0x80999990), 0u);
    EXPECT_EQ(out.output_address().get(), 0x80350000u);
    EXPECT_EQ(out.source().get(), 0x80123450u);
}

}  // namespace
