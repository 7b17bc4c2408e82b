#pragma once

// The harness for tests of translated game code: a synthetic console memory poisoned where
// nothing was set (so a wrong address reads as 0xBAADF00D, not as a plausible 0), builders for
// game records, calls that follow the console's calling convention, fakes bound at game
// addresses (recording ones among them), and a fake console OS whose blocking calls hand the turn
// to the test's scenario and whose cartridge DMA reads a SyntheticRom.

#include <gtest/gtest.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/rdram.h"
#include "testsupport/synthetic_rom.h"
#include "vantor/register_context.h"

namespace testsupport {

inline constexpr std::uint32_t poison_word = 0xBAADF00Du;
// The byte a poisoned memory holds at `address` (the word's bytes in console order).
constexpr std::uint8_t poison_byte_at(std::uint32_t address) {
    return static_cast<std::uint8_t>(poison_word >> (8 * (3 - (address & 3))));
}

// Where a test's own calls keep their stack (the game's stacks lie far lower).
inline constexpr std::uint32_t harness_stack_top = 0x807FFF00u;

// Fills `size` bytes from `address` with the poison word.
void poison(Rdram& rdram, std::uint32_t address, std::uint32_t size);

// Thrown by a fake when the scenario has nothing more for a blocked game thread: the test's call
// of the thread's entry returns there.
struct ScenarioEnd {
    std::string reason;
};

// A game thread as the fake OS saw it created.
struct FakeThread {
    std::uint32_t record = 0;
    std::int32_t id = 0;
    std::uint32_t entry = 0;
    std::uint32_t argument = 0;
    std::uint32_t stack = 0;
    std::int32_t priority = 0;
    bool started = false;
};

struct FakeEvent {
    std::uint32_t queue = 0;
    std::uint32_t message = 0;
};

// The console OS as game code reaches it, bound at the addresses of the replaced console
// routines. Message queues are the game's real ring records in RDRAM. A blocking receive on an
// empty queue (or send to a full one) calls `on_block` with the queue; when the queue is still
// not ready afterwards the call throws ScenarioEnd. Calls of console routines that the harness
// does not model fail the test with the routine's name. One instance at a time.
class FakeConsoleOs {
public:
    explicit FakeConsoleOs(Rdram& rdram);
    ~FakeConsoleOs();
    FakeConsoleOs(const FakeConsoleOs&) = delete;
    FakeConsoleOs& operator=(const FakeConsoleOs&) = delete;

    Rdram& rdram() { return rdram_; }

    std::vector<FakeThread> threads;  // in creation order
    const FakeThread* thread_with_id(std::int32_t id) const;

    std::function<void(std::uint32_t queue)> on_block;

    // Puts a message into a queue's ring as another thread would; false when the ring is full.
    bool post(std::uint32_t queue, std::uint32_t message);
    std::vector<std::uint32_t> messages_in(std::uint32_t queue) const;

    // VI and events.
    std::optional<FakeEvent> vi_event;
    std::uint32_t vi_event_count = 0;
    std::map<std::uint32_t, FakeEvent> events;  // by OS event number
    std::vector<std::uint32_t> vi_modes;
    std::vector<std::uint32_t> black_calls;
    std::vector<std::uint32_t> vi_features;  // special-feature flags set, in call order
    std::vector<std::uint32_t> swapped_framebuffers;
    std::uint32_t current_framebuffer = 0;
    std::uint32_t next_framebuffer = 0;

    // RSP tasks started, by OSTask address. Each start posts SP done to the queue of event 4 and,
    // for a graphics task (type 1), DP done to the queue of event 9, when those are set.
    std::vector<std::uint32_t> started_tasks;
    bool post_task_completion = true;
    // When set, an audio task (type 2) runs through the translated audio microcode before its
    // SP done is posted; its microcode data must then be in RDRAM where the task names it.
    bool run_audio_tasks = false;

    // Audio output: the rate asked for (and granted), a copy of each queued frame's interleaved
    // 16-bit stereo samples, and the bytes still queued that the game is told.
    std::uint32_t audio_frequency = 0;
    std::vector<std::vector<std::int16_t>> queued_audio;
    std::uint32_t audio_remaining = 0;

    // Console time: each read returns the value and then adds `time_step`.
    std::uint64_t time = 0;
    std::uint64_t time_step = 0;

    // Cartridge DMA reads from this ROM (none set: the test fails at the first DMA).
    const SyntheticRom* rom = nullptr;
    std::uint32_t dma_count = 0;

    // Runs the created thread's entry on this host thread with its stack and argument, until it
    // returns or a fake ends the scenario.
    void run_thread(const FakeThread& thread);

private:
    Rdram& rdram_;
};

// One argument of a call in the console's calling convention, by its type: a word (integers and
// addresses), a single or a double.
class Argument {
public:
    enum class Kind { word, single, double_precision };

    template <std::integral T>
    Argument(T value) : kind_(Kind::word), bits_(static_cast<std::uint32_t>(value)) {}
    Argument(float value);
    Argument(double value);

    Kind kind() const { return kind_; }
    // The value's bits: a word or a single in the low 32 bits, a double whole.
    std::uint64_t bits() const { return bits_; }

private:
    Kind kind_;
    std::uint64_t bits_;
};

// A test with a poisoned console memory, a register context whose sp is the harness stack, and
// bindings at game addresses that end with the test.
class GameCodeTest : public ::testing::Test {
protected:
    GameCodeTest();
    ~GameCodeTest() override;

    // Binds `function` at `address` for this test (game functions, fakes of neighbours).
    void bind(std::uint32_t address, vantor::GameFunction* function);
    struct Binding {
        std::uint32_t address;
        vantor::GameFunction* function;
    };
    void bind(std::initializer_list<Binding> bindings);

    // Calls the function bound at `address` (or `function`) with its arguments placed by their
    // types: the argument area's words 0-3 in a0-a3 and the rest at sp + 0x10 on; a double takes
    // two words from an even one (high word first); a float first argument goes to f12, and a
    // float second one to f14 when the first is a float too. Returns v0 as a 32-bit word, or f0.
    std::uint32_t call(std::uint32_t address, const std::vector<Argument>& args = {});
    std::uint32_t call(vantor::GameFunction* function, const std::vector<Argument>& args = {});
    float call_f32(std::uint32_t address, const std::vector<Argument>& args);
    float call_f32(vantor::GameFunction* function, const std::vector<Argument>& args);
    double call_f64(std::uint32_t address, const std::vector<Argument>& args);
    double call_f64(vantor::GameFunction* function, const std::vector<Argument>& args);
    // Word arguments only, from a list built at run time.
    std::uint32_t call_args(vantor::GameFunction* function, const std::vector<std::uint32_t>& args);

    Rdram rdram;
    vantor::RegisterContext ctx{};

private:
    void call_with(vantor::GameFunction* function, std::span<const Argument> args);

    std::vector<std::uint32_t> bound_;
};

// A call that a recording fake received.
struct RecordedCall {
    std::string name;
    std::array<std::uint32_t, 4> a;           // a0-a3
    vantor::FloatRegister f12, f14;           // whole slots: .d for a double, .fl for a single
    std::array<std::uint32_t, 4> stack;       // the argument words at sp + 0x10 .. sp + 0x1C
    double stack_f64(unsigned offset) const;  // the double at sp + offset (0x10 or 0x18)
};

// Fakes bound at game addresses that record every call they receive, in order, and then run
// the behaviour given at binding (to answer in v0 or f0, or to act on memory). One instance at a
// time; its bindings end with it.
class RecordingFakes {
public:
    using Behaviour = std::function<void(std::uint8_t* rdram, vantor::RegisterContext* ctx)>;

    explicit RecordingFakes(Rdram& rdram);
    ~RecordingFakes();
    RecordingFakes(const RecordingFakes&) = delete;
    RecordingFakes& operator=(const RecordingFakes&) = delete;

    void bind(std::uint32_t address, std::string name, Behaviour behaviour = {});

    std::vector<RecordedCall> calls;
    std::vector<RecordedCall> calls_to(std::string_view name) const;
    std::size_t count(std::string_view name) const { return calls_to(name).size(); }

    // For the slot trampolines.
    void receive(std::size_t slot, std::uint8_t* rdram, vantor::RegisterContext* ctx);

private:
    struct Binding {
        std::uint32_t address;
        std::string name;
        Behaviour behaviour;
    };
    Rdram& rdram_;
    std::vector<Binding> bindings_;  // by slot
};

// Records the calls a fake bound at a game address receives: the four register arguments.
struct CallLog {
    std::vector<std::array<std::uint32_t, 4>> calls;
    void record(const vantor::RegisterContext* ctx) {
        calls.push_back({static_cast<std::uint32_t>(ctx->r4), static_cast<std::uint32_t>(ctx->r5),
                         static_cast<std::uint32_t>(ctx->r6), static_cast<std::uint32_t>(ctx->r7)});
    }
};

}  // namespace testsupport
