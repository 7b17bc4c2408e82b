// The end of the synthesiser's graph: the aux bus, which pulls every voice into freshly cleared
// aux buffers while the voices add their dry part to the main buffers; the main bus, which clears
// the main buffers, pulls the aux bus (or the effect that pulls it) and adds the aux buffers in
// at full gain; and the output filter, which interleaves the main buffers and saves each chunk
// where the frame says. Also the insertion of the effect between the buses.

#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/synthesizer.h"

using namespace game;

namespace {

using namespace game::audio;

// Sets a bus (a0) up with its handlers over a source table (a1) of a2 entries.
void init_bus(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t pull, std::uint32_t set_param,
              FilterKind kind) {
    const auto [bus_address, table, capacity] = arguments<std::uint32_t, std::uint32_t, std::int32_t>(rdram, ctx);
    const FilterBus bus{rdram, bus_address};
    call(rdram, ctx, init_filter, bus.address(), pull, set_param, kind);
    bus.source_count().set(0);
    bus.capacity().set(capacity);
    bus.source_table().set(table);
}

// AddSource appends to the bus's table (its capacity is not checked); every other code is ignored.
void set_bus_param(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const FilterBus bus{rdram, argument(rdram, ctx, 0)};
    if (static_cast<FilterParam>(argument(rdram, ctx, 1)) == FilterParam::add_source) {
        const std::int32_t count = bus.source_count().get();
        bus.source_at(count).set(argument(rdram, ctx, 2));
        bus.source_count().set(count + 1);
    }
    set_result(ctx, 0);
}

// A bus's pull: clears its two buffers, then pulls its sources in table order; `after_each`
// writes behind each one.
template <typename AfterEach>
void pull_bus(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t left, std::uint16_t right,
              AfterEach after_each) {
    const PullArguments pull = pull_arguments(rdram, ctx);
    const FilterBus bus{rdram, pull.filter};
    CommandWriter writer{rdram, pull.commands};
    writer.clear(left, pull.bytes());
    writer.clear(right, pull.bytes());
    for (std::int32_t i = 0; i < bus.source_count().get(); ++i) {
        writer = CommandWriter{rdram, pull_filter(rdram, ctx, bus.source_at(i).get(), pull.offset_address,
                                                  pull.samples, pull.sample_offset, writer.position())};
        after_each(writer, pull);
    }
    set_result(ctx, writer.position());
}

}  // namespace

// Sets the output filter up, without a source or an output address yet.
GAME_FUNCTION(init_output_filter) {
    const OutputFilter filter{rdram, argument(rdram, ctx, 0)};
    call(rdram, ctx, init_filter, filter.address(), address::output_filter_pull, address::output_filter_set_param,
         FilterKind::output);
    filter.output_address().set(0);
    filter.created().set(1);
}

// Sets the main bus up over a source table of a2 entries at a1.
GAME_FUNCTION(init_main_bus) {
    init_bus(rdram, ctx, address::main_bus_pull, address::main_bus_set_param, FilterKind::main_bus);
}

// Sets the aux bus up over a source table of a2 entries at a1.
GAME_FUNCTION(init_aux_bus) {
    init_bus(rdram, ctx, address::aux_bus_pull, address::aux_bus_set_param, FilterKind::aux_bus);
}

// Puts the delay-line effect of aux bus a1 between that bus and the main bus; v0 = the effect.
GAME_FUNCTION(attach_effect) {
    const SynthDriver driver{rdram, argument(rdram, ctx, 0)};
    const AuxBus bus = driver.aux_bus(static_cast<std::int16_t>(argument(rdram, ctx, 1)));
    const std::uint32_t effect = bus.effect_address();
    call(rdram, ctx, address::init_effect, effect, argument(rdram, ctx, 2), argument(rdram, ctx, 3));
    call(rdram, ctx, address::effect_set_param, effect, FilterParam::set_source, bus.address());
    call(rdram, ctx, main_bus_set_param, driver.main_bus().get(), FilterParam::add_source, effect);
    set_result(ctx, effect);
}

// The main bus's parameters: AddSource only.
GAME_FUNCTION(main_bus_set_param) { set_bus_param(rdram, ctx); }

// Clears the main buffers, pulls the bus's source and adds the aux buffers into the main ones.
GAME_FUNCTION(main_bus_pull) {
    pull_bus(rdram, ctx, dmem::main_left, dmem::main_right, [](CommandWriter& behind, const PullArguments& pull) {
        behind.set_buffer(0, 0, pull.bytes());  // only the count matters to the mixes
        behind.mix(unity_gain, dmem::aux_left, dmem::main_left);
        behind.mix(unity_gain, dmem::aux_right, dmem::main_right);
    });
}

// The aux bus's parameters: AddSource only (a source is a voice's envelope mixer).
GAME_FUNCTION(aux_bus_set_param) { set_bus_param(rdram, ctx); }

// Clears the aux buffers and pulls every voice.
GAME_FUNCTION(aux_bus_pull) {
    pull_bus(rdram, ctx, dmem::aux_left, dmem::aux_right, [](CommandWriter&, const PullArguments&) {});
}

// The output filter's parameters: its source and the address of the next chunk's samples.
GAME_FUNCTION(output_filter_set_param) {
    const OutputFilter filter{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t value = argument(rdram, ctx, 2);
    switch (static_cast<FilterParam>(argument(rdram, ctx, 1))) {
        case FilterParam::set_source:
            filter.source().set(value);
            break;
        case FilterParam::set_output_address:
            filter.output_address().set(value);
            break;
        default:
            break;
    }
    set_result(ctx, 0);
}

// Pulls the main bus, interleaves its left and right buffers and saves the chunk's stereo
// samples at the output address.
GAME_FUNCTION(output_filter_pull) {
    const PullArguments pull = pull_arguments(rdram, ctx);
    const OutputFilter filter{rdram, pull.filter};
    CommandWriter writer{rdram, pull_filter(rdram, ctx, filter.source().get(), pull.offset_address, pull.samples,
                                            pull.sample_offset, pull.commands)};
    writer.set_buffer(0, dmem::interleaved_output, pull.bytes());
    writer.interleave(dmem::main_left, dmem::main_right);
    writer.set_buffer(0, dmem::interleaved_output, 2 * pull.bytes());
    writer.save(filter.output_address().get());
    set_result(ctx, writer.position());
}
