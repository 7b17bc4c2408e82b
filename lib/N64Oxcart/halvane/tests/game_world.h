#pragma once

// A scheduling world for one test: console memory, game code bound at made-up addresses, an idle
// thread as the game has one, and a trace that the game code writes. Game threads are never woken
// at the end, so every world lives in a child process of its own (a death-test style EXPECT_EXIT):
// run() prints the trace and ends that process, and worlds never meet.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vantor/register_context.h"

namespace game_world {

std::uint8_t* rdram();

// Creates a game thread (with the next free record and stack) that runs `entry` with `argument` in a0.
std::uint32_t create(std::int32_t id, std::int32_t priority, vantor::GameFunction* entry, std::uint32_t argument = 0);
// A fresh GameMessageQueue with `slot_count` slots.
std::uint32_t make_queue(std::int32_t slot_count);
// A fresh GameTimer record.
std::uint32_t make_timer();

// Appends a word to the trace. Game code only: one game thread runs at a time.
void trace(const std::string& word);
// `label` followed by `value` in decimal.
std::string labelled(const std::string& label, long long value);

// Ends the scenario: run() prints the trace.
void finish();

// Blocks the running game thread for good.
void block_forever(std::uint8_t* rdram);

// In the child process: starts the idle thread (priority 0), which runs `boot` and then the idle
// loop; waits for finish(); runs `after` on this host thread when given; prints "trace: <words>"
// on standard error and ends the process with status 0 (3 when the scenario never finished).
[[noreturn]] void run(vantor::GameFunction* boot, void (*after)() = nullptr);

// What EXPECT_EXIT matches for a finished scenario with this trace.
testing::Matcher<const std::string&> traced(const std::string& words);

}  // namespace game_world
