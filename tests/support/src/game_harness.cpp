#include "testsupport/game_harness.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "halvane/replacements.h"
#include "rsp/n_aspMain.h"
#include "vantor/overlays.h"
#include "vantor/rdram.h"
#include "vantor/rsp.h"

namespace testsupport {

void poison(Rdram& rdram, std::uint32_t address, std::uint32_t size) {
    rdram.read_u32(address);  // checks both ends of the range
    // The size must be at least 1, because 0 would make this read the byte before the range.
    rdram.read_u8(address + size - 1);
    std::uint8_t* bytes = rdram.base() + (address - kseg0_base);
    // Whole words only: of 10 bytes the last 2 are left as they were.
    for (std::uint32_t offset = 0; offset + 4 <= size; offset += 4) {
        std::memcpy(bytes + offset, &poison_word, 4);
    }
}

namespace {

// Set while a FakeConsoleOs is alive. The function table holds bare function pointers, which have
// no room for an object.
FakeConsoleOs* active_os = nullptr;

FakeConsoleOs& os() {
    if (active_os == nullptr) {
        throw ScenarioEnd{"console routine called without a FakeConsoleOs"};
    }
    return *active_os;
}

// Reads argument register n, 0 to 3, counting on r4 to r7 lying next to each other in the context.
std::uint32_t a(const vantor::RegisterContext* ctx, int n) { return static_cast<std::uint32_t>((&ctx->r4)[n]); }
// The fifth argument and those after it are on the stack, above the 16 bytes that the calling
// convention reserves for the first four. So n = 0 is at sp + 0x10 and n = 2 at sp + 0x18.
std::uint32_t stack_word(const vantor::RegisterContext* ctx, int n) {
    return os().rdram().read_u32(static_cast<std::uint32_t>(ctx->r29) + 0x10 + 4 * static_cast<std::uint32_t>(n));
}
// Going through a signed word makes a wider register hold the value sign-extended, as MIPS keeps
// 32-bit results.
void set_v0(vantor::RegisterContext* ctx, std::uint32_t value) { ctx->r2 = static_cast<std::int32_t>(value); }

// The game's 24-byte message queue record: +0x08 valid count, +0x0C first, +0x10 slots, +0x14 ring.
struct Ring {
    // Nothing is cached here: each accessor reads the record in game memory again, so changes made
    // by game code are seen at once.
    Rdram& rdram;
    std::uint32_t queue;

    std::int32_t count() const { return rdram.read_s32(queue + 0x08); }
    std::int32_t first() const { return rdram.read_s32(queue + 0x0C); }
    std::int32_t slots() const { return rdram.read_s32(queue + 0x10); }
    // The index may run past the end and wraps: with 4 slots, first 3 and count 2, index 5 is slot
    // 1. A queue of 0 slots would divide by zero.
    std::uint32_t slot_address(std::int32_t index) const {
        return rdram.read_u32(queue + 0x14) + 4 * static_cast<std::uint32_t>(index % slots());
    }
    bool full() const { return count() >= slots(); }
    // The caller has to make sure that there is room, otherwise a waiting message is overwritten.
    void push(std::uint32_t message, bool jam) {
        if (jam) {
            // A jammed message goes before the oldest one. Adding the slot count first avoids a
            // negative remainder: with 4 slots, first 0 gives (0 + 4 - 1) % 4 = 3.
            const std::int32_t head = (first() + slots() - 1) % slots();
            rdram.write_u32(slot_address(head), message);
            rdram.write_u32(queue + 0x0C, static_cast<std::uint32_t>(head));
        } else {
            rdram.write_u32(slot_address(first() + count()), message);
        }
        // The count goes up last, since the slot for a normal send was worked out from the old
        // count.
        rdram.write_u32(queue + 0x08, static_cast<std::uint32_t>(count() + 1));
    }
    std::uint32_t pop() {
        // The message is read before the first index moves on. The caller has to know that the
        // queue is not empty.
        const std::uint32_t message = rdram.read_u32(slot_address(first()));
        rdram.write_u32(queue + 0x0C, static_cast<std::uint32_t>((first() + 1) % slots()));
        rdram.write_u32(queue + 0x08, static_cast<std::uint32_t>(count() - 1));
        return message;
    }
};

void thread_create(std::uint8_t*, vantor::RegisterContext* ctx) {
    // The call is noted and nothing runs: a test picks the thread from the list and hands it to
    // run_thread. Four arguments come in registers and two from the stack.
    FakeThread thread{a(ctx, 0),          static_cast<std::int32_t>(a(ctx, 1)),          a(ctx, 2), a(ctx, 3),
                      stack_word(ctx, 0), static_cast<std::int32_t>(stack_word(ctx, 1)), false};
    Rdram& rdram = os().rdram();
    // The priority, id and stack are also written into the game's own thread record, where game
    // code can read them.
    rdram.write_u32(thread.record + 0x04, static_cast<std::uint32_t>(thread.priority));
    rdram.write_u32(thread.record + 0x14, static_cast<std::uint32_t>(thread.id));
    rdram.write_u32(thread.record + 0x28, thread.stack);
    os().threads.push_back(thread);
}

void thread_start(std::uint8_t*, vantor::RegisterContext* ctx) {
    for (FakeThread& thread : os().threads) {
        // Threads are told apart by the address of their record, and starting one merely sets its
        // flag.
        if (thread.record == a(ctx, 0)) {
            thread.started = true;
            return;
        }
    }
    ADD_FAILURE() << "a thread that was never created is started";
}

void queue_create(std::uint8_t*, vantor::RegisterContext* ctx) {
    Rdram& rdram = os().rdram();
    const std::uint32_t queue = a(ctx, 0);
    rdram.write_u32(queue + 0x00, 0);
    rdram.write_u32(queue + 0x04, 0);
    rdram.write_u32(queue + 0x08, 0);
    rdram.write_u32(queue + 0x0C, 0);
    // The queue starts empty, with its slot count from the third argument and its ring address
    // from the second.
    rdram.write_u32(queue + 0x10, a(ctx, 2));
    rdram.write_u32(queue + 0x14, a(ctx, 1));
}

// Makes a queue call (a0 queue, a2 block flag) wait until `ready`: a blocking call hands the turn
// to the scenario and ends it when the queue is still not ready; false (v0 = -1) for a call that
// does not block.
template <typename Ready>
bool wait_until_ready(vantor::RegisterContext* ctx, const Ring& ring, Ready ready, const char* reason) {
    if (ready()) {
        return true;
    }
    // Any flag other than 1 counts as not blocking, and the game sees -1.
    if (a(ctx, 2) != 1) {
        set_v0(ctx, 0xFFFFFFFFu);
        return false;
    }
    // The hook is the scenario's chance to post or take a message, playing the part of other
    // threads and interrupts.
    if (os().on_block) {
        os().on_block(ring.queue);
    }
    // Asked again because the hook may have changed the queue. If it did not, nothing else can,
    // and the throw stands for a thread that would sleep forever.
    if (!ready()) {
        throw ScenarioEnd{reason};
    }
    return true;
}

void message_receive(std::uint8_t*, vantor::RegisterContext* ctx) {
    Ring ring{os().rdram(), a(ctx, 0)};
    const auto not_empty = [&] { return ring.count() != 0; };
    if (!wait_until_ready(ctx, ring, not_empty, "receive on an empty queue")) {
        return;
    }
    const std::uint32_t message = ring.pop();
    // A null destination discards the message, which still leaves the queue.
    if (a(ctx, 1) != 0) {
        os().rdram().write_u32(a(ctx, 1), message);
    }
    set_v0(ctx, 0);
}

void message_put(vantor::RegisterContext* ctx, bool jam) {
    Ring ring{os().rdram(), a(ctx, 0)};
    const auto not_full = [&] { return !ring.full(); };
    if (!wait_until_ready(ctx, ring, not_full, "send to a full queue")) {
        return;
    }
    ring.push(a(ctx, 1), jam);
    set_v0(ctx, 0);
}

void message_send(std::uint8_t*, vantor::RegisterContext* ctx) { message_put(ctx, false); }
void message_jam(std::uint8_t*, vantor::RegisterContext* ctx) { message_put(ctx, true); }

// A second registration for the same event replaces the first.
void event_set(std::uint8_t*, vantor::RegisterContext* ctx) { os().events[a(ctx, 0)] = {a(ctx, 1), a(ctx, 2)}; }
void vi_event_set(std::uint8_t*, vantor::RegisterContext* ctx) {
    os().vi_event = FakeEvent{a(ctx, 0), a(ctx, 1)};
    os().vi_event_count = a(ctx, 2);
}
// The display setters just log their argument, in call order, for the test to compare.
void vi_mode_set(std::uint8_t*, vantor::RegisterContext* ctx) { os().vi_modes.push_back(a(ctx, 0)); }
void vi_black_set(std::uint8_t*, vantor::RegisterContext* ctx) { os().black_calls.push_back(a(ctx, 0)); }
void vi_features_set(std::uint8_t*, vantor::RegisterContext* ctx) { os().vi_features.push_back(a(ctx, 0)); }
void vi_swap(std::uint8_t*, vantor::RegisterContext* ctx) { os().swapped_framebuffers.push_back(a(ctx, 0)); }
void vi_current(std::uint8_t*, vantor::RegisterContext* ctx) { set_v0(ctx, os().current_framebuffer); }
void vi_next(std::uint8_t*, vantor::RegisterContext* ctx) { set_v0(ctx, os().next_framebuffer); }

// The runtime asks this for the code of a task; null is the answer for any type but 2.
vantor::rsp::Microcode* audio_microcode(const vantor::OSTask* task) {
    return task->type == 2 ? &rsp::n_aspMain : nullptr;
}

void sp_task_start(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    FakeConsoleOs& fake = os();
    const std::uint32_t task = a(ctx, 0);
    fake.started_tasks.push_back(task);
    // The task is logged either way. With completion switched off the test has to post the
    // messages itself.
    if (!fake.post_task_completion) {
        return;
    }
    // The first word of the task is its type. An audio task is really run, before the completion
    // is posted, so its output is in memory when the game wakes.
    if (fake.run_audio_tasks && fake.rdram().read_u32(task) == 2) {
        // The callbacks are process-wide, so they are put in for this one run and reset after it.
        vantor::rsp::set_callbacks({&audio_microcode});
        const bool ran = vantor::rsp::run_task(rdram, reinterpret_cast<const vantor::OSTask*>(vantor::host_address(rdram, task)));
        vantor::rsp::set_callbacks({});
        EXPECT_TRUE(ran) << "the audio task at " << std::hex << task << " did not run to its end";
    }
    // Event 4 is posted for every type of task, event 9 after it for type 1 alone. An event the
    // game has not registered is skipped.
    if (auto sp = fake.events.find(4); sp != fake.events.end()) {
        fake.post(sp->second.queue, sp->second.message);
    }
    if (auto dp = fake.events.find(9); dp != fake.events.end() && fake.rdram().read_u32(task) == 1) {
        fake.post(dp->second.queue, dp->second.message);
    }
}

void time_get(std::uint8_t*, vantor::RegisterContext* ctx) {
    FakeConsoleOs& fake = os();
    // A 64-bit result is split with its high half in r2 and its low half in r3: 0x100000002 gives
    // 1 and 2.
    ctx->r2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(fake.time >> 32));
    ctx->r3 = static_cast<std::int32_t>(static_cast<std::uint32_t>(fake.time));
    // The clock moves by the step on each reading, so with a step above 0 a game loop that waits
    // for time to pass comes to an end.
    fake.time += fake.time_step;
}

void pi_dma_start(std::uint8_t*, vantor::RegisterContext* ctx) {
    FakeConsoleOs& fake = os();
    if (fake.rom == nullptr) {
        ADD_FAILURE() << "cartridge DMA without a synthetic ROM";
        throw ScenarioEnd{"no ROM"};
    }
    // The top four bits are dropped to get an offset into the image: 0xB0001000 becomes 0x1000.
    const std::uint32_t rom = a(ctx, 3) & 0x0FFFFFFFu;
    const std::uint32_t ram = stack_word(ctx, 0);
    const std::uint32_t length = stack_word(ctx, 1);
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::size_t offset = std::size_t{rom} + i;
        // Past the end of the image reads as 0, as the runtime's ROM reads do.
        fake.rdram().write_u8(ram + i, offset < fake.rom->size() ? fake.rom->byte(offset) : 0);
    }
    ++fake.dma_count;
    // The copy is complete before the message is posted, so a game that waits on this queue finds
    // its data. A full queue drops the message.
    fake.post(stack_word(ctx, 2), 0);
    set_v0(ctx, 0);
}

void audio_frequency_set(std::uint8_t*, vantor::RegisterContext* ctx) {
    os().audio_frequency = a(ctx, 0);
    // The requested rate is returned as if the hardware had matched it exactly.
    set_v0(ctx, a(ctx, 0));
}

void audio_buffer_queue(std::uint8_t*, vantor::RegisterContext* ctx) {
    FakeConsoleOs& fake = os();
    const std::uint32_t samples = a(ctx, 0);
    const std::uint32_t bytes = a(ctx, 1);
    // Fewer than 2 bytes queue nothing, and an odd last byte is dropped: 5 bytes give 2 samples.
    if (bytes > 1) {
        std::vector<std::int16_t> frame(bytes / 2);
        for (std::uint32_t i = 0; i < frame.size(); ++i) {
            // Samples are read one by one through the memory object, which settles the byte order,
            // and are copied because the game may reuse its buffer.
            frame[i] = static_cast<std::int16_t>(fake.rdram().read_u16(samples + 2 * i));
        }
        fake.queued_audio.push_back(std::move(frame));
    }
    set_v0(ctx, 0);
}

void audio_remaining_get(std::uint8_t*, vantor::RegisterContext* ctx) { set_v0(ctx, os().audio_remaining); }

struct Fake {
    std::string_view replacement;
    vantor::GameFunction* function;
};

// Matched by name against the replacement table when the fake OS is built. A name that is not in
// that table is passed over without a message.
const Fake fakes[] = {
    {"osThreadCreate_vantor", thread_create},
    {"osThreadStart_vantor", thread_start},
    {"osMessageQueueCreate_vantor", queue_create},
    {"osMessageReceive_vantor", message_receive},
    {"osMessageSend_vantor", message_send},
    {"osMessageJam_vantor", message_jam},
    {"osEventMessageSet_vantor", event_set},
    {"osViEventSet_vantor", vi_event_set},
    {"osViModeSet_vantor", vi_mode_set},
    {"osViBlackSet_vantor", vi_black_set},
    {"osViFeaturesSet_vantor", vi_features_set},
    {"osViFramebufferSwap_vantor", vi_swap},
    {"osViCurrentFramebufferGet_vantor", vi_current},
    {"osViNextFramebufferGet_vantor", vi_next},
    {"osSpTaskSubmit_vantor", sp_task_start},
    {"osTimeGet_vantor", time_get},
    {"osPiDmaStart_vantor", pi_dma_start},
    {"osAudioFrequencySet_vantor", audio_frequency_set},
    {"osAudioBufferQueue_vantor", audio_buffer_queue},
    {"osAudioRemainingGet_vantor", audio_remaining_get},
};

// Pure replacements run as they are.
constexpr std::string_view pure_replacements[] = {
    "divide_u64_vantor",          "divide_s64_vantor",    "remainder_u64_vantor", "multiply_64_vantor",
    "osAddressToPhysical_vantor", "osNoOperation_vantor", "osReturnZero_vantor",
};

// One failing stand-in per replacement-table slot, so the failure names the routine.
template <std::size_t Slot>
void unmodelled(std::uint8_t*, vantor::RegisterContext*) {
    const auto table = halvane::replacement_table();
    // The slot is the routine's index in the table, which is how a function without any data can
    // tell its name.
    ADD_FAILURE() << "game code called " << (Slot < table.size() ? table[Slot].name : "?")
                  << ", which the fake console OS does not model";
    throw ScenarioEnd{"unmodelled console routine"};
}

// A table of `Count` host functions, the instances 0 .. Count - 1 of a function template over
// its slot, as `pick` names them: a slot function knows which binding it stands for.
template <std::size_t Count, typename Pick>
constexpr std::array<vantor::GameFunction*, Count> slot_functions(Pick pick) {
    // The index sequence unpacks to one instance per slot: a Count of 3 gives the instances for 0,
    // 1 and 2. All of it can be done at compile time.
    return [&]<std::size_t... Slots>(std::index_sequence<Slots...>) {
        return std::array<vantor::GameFunction*, Count>{pick.template operator()<Slots>()...};
    }
    (std::make_index_sequence<Count>{});
}

constexpr auto unmodelled_slots = slot_functions<96>([]<std::size_t Slot>() { return &unmodelled<Slot>; });

}  // namespace

FakeConsoleOs::FakeConsoleOs(Rdram& rdram) : rdram_(rdram) {
    // The latest object takes over the pointer and any destructor clears it, so there should be
    // one alive at a time.
    active_os = this;
    const auto table = halvane::replacement_table();
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
        const halvane::Replacement& replacement = table[slot];
        vantor::GameFunction* function = slot < unmodelled_slots.size() ? unmodelled_slots[slot] : nullptr;
        for (const std::string_view pure : pure_replacements) {
            if (pure == replacement.name) {
                function = replacement.function;
            }
        }
        for (const Fake& fake : fakes) {
            if (fake.replacement == replacement.name) {
                function = fake.function;
            }
        }
        vantor::set_function_at(replacement.address, function);
    }
}

FakeConsoleOs::~FakeConsoleOs() {
    for (const halvane::Replacement& replacement : halvane::replacement_table()) {
        // Every address in the table is cleared, including one that the test has bound anew in the
        // meantime.
        vantor::set_function_at(replacement.address, nullptr);
    }
    active_os = nullptr;
}

// Gives the first thread with the id, or null. The pointer leads into the list, so creating
// another thread may leave it dangling.
const FakeThread* FakeConsoleOs::thread_with_id(std::int32_t id) const {
    for (const FakeThread& thread : threads) {
        if (thread.id == id) {
            return &thread;
        }
    }
    return nullptr;
}

// Never waits and never calls the blocking hook, so the hook itself can use it. A full queue is
// left as it is and the answer is false.
bool FakeConsoleOs::post(std::uint32_t queue, std::uint32_t message) {
    Ring ring{rdram_, queue};
    if (ring.full()) {
        return false;
    }
    ring.push(message, false);
    return true;
}

// Lists the waiting messages from oldest to newest and leaves them in the queue.
std::vector<std::uint32_t> FakeConsoleOs::messages_in(std::uint32_t queue) const {
    Ring ring{rdram_, queue};
    std::vector<std::uint32_t> out;
    for (std::int32_t i = 0; i < ring.count(); ++i) {
        out.push_back(rdram_.read_u32(ring.slot_address(ring.first() + i)));
    }
    return out;
}

void FakeConsoleOs::run_thread(const FakeThread& thread) {
    vantor::RegisterContext ctx;
    // Each run starts from fresh registers, with just the stack pointer and the argument taken
    // from the thread.
    vantor::reset_register_context(ctx);
    ctx.r29 = static_cast<std::int32_t>(thread.stack);
    ctx.r4 = static_cast<std::int32_t>(thread.argument);
    // Game threads tend to loop forever, so running out of messages is a normal way to end and is
    // swallowed here. Other exceptions go on to the test.
    try {
        vantor::get_function(thread.entry)(rdram_.base(), &ctx);
    } catch (const ScenarioEnd&) {
    }
}

GameCodeTest::GameCodeTest() {
    // With the whole memory filled with a known word, a read of something the test never set up
    // stands out.
    poison(rdram, kseg0_base, static_cast<std::uint32_t>(rdram.size()));
    vantor::reset_register_context(ctx);
    ctx.r29 = static_cast<std::int32_t>(harness_stack_top);
}

GameCodeTest::~GameCodeTest() {
    // Covers the addresses bound through this object; an address bound twice is simply cleared
    // twice.
    for (const std::uint32_t address : bound_) {
        vantor::set_function_at(address, nullptr);
    }
}

void GameCodeTest::bind(std::uint32_t address, vantor::GameFunction* function) {
    vantor::set_function_at(address, function);
    bound_.push_back(address);
}

void GameCodeTest::bind(std::initializer_list<Binding> bindings) {
    for (const Binding& binding : bindings) {
        bind(binding.address, binding.function);
    }
}

// The bits are kept, not the number converted: 1.0f is stored as 0x3F800000.
Argument::Argument(float value) : kind_(Kind::single), bits_(std::bit_cast<std::uint32_t>(value)) {}
Argument::Argument(double value) : kind_(Kind::double_precision), bits_(std::bit_cast<std::uint64_t>(value)) {}

std::uint32_t GameCodeTest::call(std::uint32_t address, const std::vector<Argument>& args) {
    return call(vantor::get_function(address), args);
}

std::uint32_t GameCodeTest::call(vantor::GameFunction* function, const std::vector<Argument>& args) {
    // The context lives on between calls, so registers that are not set here still hold what the
    // last call left.
    call_with(function, args);
    return static_cast<std::uint32_t>(ctx.r2);
}

float GameCodeTest::call_f32(std::uint32_t address, const std::vector<Argument>& args) {
    return call_f32(vantor::get_function(address), args);
}

float GameCodeTest::call_f32(vantor::GameFunction* function, const std::vector<Argument>& args) {
    call_with(function, args);
    // The same register is read as a single here and as a double by call_f64, so the caller must
    // pick the one that fits the function's return type.
    return ctx.f0.fl;
}

double GameCodeTest::call_f64(std::uint32_t address, const std::vector<Argument>& args) {
    return call_f64(vantor::get_function(address), args);
}

double GameCodeTest::call_f64(vantor::GameFunction* function, const std::vector<Argument>& args) {
    call_with(function, args);
    return ctx.f0.d;
}

// Each value is passed as a plain word, so none goes into a float register.
std::uint32_t GameCodeTest::call_args(vantor::GameFunction* function, const std::vector<std::uint32_t>& args) {
    std::vector<Argument> words;
    for (const std::uint32_t value : args) {
        words.emplace_back(value);
    }
    call_with(function, words);
    return static_cast<std::uint32_t>(ctx.r2);
}

void GameCodeTest::call_with(vantor::GameFunction* function, std::span<const Argument> args) {
    // Word positions in the argument area first, then the frame that holds the area.
    std::vector<std::uint32_t> first_word;
    std::uint32_t words = 0;
    for (const Argument& argument : args) {
        const bool is_double = argument.kind() == Argument::Kind::double_precision;
        // A double starts on an even word: after one word argument it takes words 2 and 3, and
        // word 1 stays unused.
        if (is_double && words % 2 != 0) {
            ++words;
        }
        first_word.push_back(words);
        words += is_double ? 2 : 1;
    }
    // The frame has room for at least four words, even for a call without arguments, and is
    // rounded up to 8 bytes: 5 words take 20 bytes and get 24.
    const std::uint32_t frame = (4 * std::max(words, 4u) + 7) & ~7u;
    const auto sp = static_cast<std::uint32_t>(ctx.r29) - frame;
    ctx.r29 = static_cast<std::int32_t>(sp);

    const auto put_word = [&](std::uint32_t word, std::uint32_t value) {
        // The first four words travel in r4 to r7. Their places on the stack are reserved but not
        // written, since a callee saves them there itself.
        if (word < 4) {
            (&ctx.r4)[word] = static_cast<std::int32_t>(value);
        } else {
            rdram.write_u32(sp + 4 * word, value);
        }
    };
    // Float registers are used just when the first argument is a float or a double. In a call with
    // a word and then a float, the float goes in r5 as raw bits.
    const bool first_is_float = !args.empty() && args[0].kind() != Argument::Kind::word;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Argument& argument = args[i];
        // Only the first two arguments can qualify: a third float goes by its word position, so
        // after two singles it lands in r6.
        const bool in_float_register = first_is_float && i < 2 && argument.kind() != Argument::Kind::word;
        vantor::FloatRegister& fpr = i == 0 ? ctx.f12 : ctx.f14;
        switch (argument.kind()) {
            case Argument::Kind::word:
                put_word(first_word[i], static_cast<std::uint32_t>(argument.bits()));
                break;
            case Argument::Kind::single:
                if (in_float_register) {
                    fpr.u32l = static_cast<std::uint32_t>(argument.bits());
                } else {
                    put_word(first_word[i], static_cast<std::uint32_t>(argument.bits()));
                }
                break;
            case Argument::Kind::double_precision:
                if (in_float_register) {
                    fpr.u64 = argument.bits();
                } else {
                    // The high half takes the lower word, as on a big-endian machine: 1.0 puts
                    // 0x3FF00000 first and 0 after it.
                    put_word(first_word[i], static_cast<std::uint32_t>(argument.bits() >> 32));
                    put_word(first_word[i] + 1, static_cast<std::uint32_t>(argument.bits()));
                }
                break;
        }
    }
    function(rdram.base(), &ctx);
    // Worked out from the saved value, so a callee that leaves its own stack pointer behind does
    // not shift the next call.
    ctx.r29 = static_cast<std::int32_t>(sp + frame);
}

double RecordedCall::stack_f64(unsigned offset) const {
    // The offset counts from the stack pointer at the call, and recording starts at 0x10: 0x10
    // reads words 0 and 1, 0x18 reads words 2 and 3. Four words are kept, so 0x18 is the last
    // offset that fits.
    const unsigned word = (offset - 0x10) / 4;
    return std::bit_cast<double>((std::uint64_t{stack.at(word)} << 32) | stack.at(word + 1));
}

namespace {

RecordingFakes* active_fakes = nullptr;

template <std::size_t Slot>
void recording_slot(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    if (active_fakes == nullptr) {
        ADD_FAILURE() << "a recording fake was called after its recorder ended";
        return;
    }
    active_fakes->receive(Slot, rdram, ctx);
}

// One function for each possible binding; the number of the function is all that tells the
// recorder which address was called.
constexpr auto recording_slots = slot_functions<128>([]<std::size_t Slot>() { return &recording_slot<Slot>; });

}  // namespace

RecordingFakes::RecordingFakes(Rdram& rdram) : rdram_(rdram) {
    // All slots lead to one shared pointer, so a second recorder would receive the calls meant for
    // the first.
    if (active_fakes != nullptr) {
        throw std::logic_error("only one RecordingFakes may be alive at a time");
    }
    active_fakes = this;
}

RecordingFakes::~RecordingFakes() {
    for (const Binding& binding : bindings_) {
        vantor::set_function_at(binding.address, nullptr);
    }
    active_fakes = nullptr;
}

void RecordingFakes::bind(std::uint32_t address, std::string name, Behaviour behaviour) {
    if (bindings_.size() == recording_slots.size()) {
        throw std::length_error("more recording fakes than the harness has slots");
    }
    // The slot number is the index the binding gets on the next line, so bindings must be neither
    // reordered nor removed while they are in use.
    vantor::set_function_at(address, recording_slots[bindings_.size()]);
    bindings_.push_back({address, std::move(name), std::move(behaviour)});
}

// Returns copies in the order of the calls, and an empty list when the name was never called.
std::vector<RecordedCall> RecordingFakes::calls_to(std::string_view name) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& call : calls) {
        if (call.name == name) {
            out.push_back(call);
        }
    }
    return out;
}

void RecordingFakes::receive(std::size_t slot, std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const Binding& binding = bindings_.at(slot);
    RecordedCall call{binding.name, {}, ctx->f12, ctx->f14, {}};
    const auto sp = static_cast<std::uint32_t>(ctx->r29);
    for (unsigned i = 0; i < 4; ++i) {
        call.a[i] = static_cast<std::uint32_t>((&ctx->r4)[i]);
        // The four stack words are read on every call, whatever the function's real arguments, so
        // the stack pointer must lead to valid memory. Words beyond the real arguments are
        // whatever lay there.
        call.stack[i] = rdram_.read_u32(sp + 0x10 + 4 * i);
    }
    // A copy: the behaviour may bind more fakes, which moves the bindings.
    const Behaviour behaviour = binding.behaviour;
    // Recorded before the behaviour runs, so calls made from inside it come later in the list.
    calls.push_back(std::move(call));
    // Without a behaviour the registers stay untouched, and the caller gets whatever r2 already
    // held as the result.
    if (behaviour) {
        behaviour(rdram, ctx);
    }
}

}  // namespace testsupport
