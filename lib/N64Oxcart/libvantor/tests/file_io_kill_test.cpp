// Safe file writing under a kill: a child saves one file and is killed at each step of the save, or
// commits it over and over and is killed at a random instant. Whenever it died, the file holds the
// old or the new contents and its backup is whole, a file of its own.
// (POSIX only: the child is forked and killed with SIGKILL.)

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_faults.h"
#include "testsupport/temp_dir.h"
#include "vantor/file_io.h"
#include "vantor/json_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int trials = 200;
constexpr int commits_per_child = 1000;

bool save(const fs::path& path, const std::string& text) {
    return vantor::write_output_file(path, [&text](std::ostream& out) { out << text; }).saved;
}

std::string contents_of(const fs::path& path) {
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>(in), {}};
}

// Two texts of one size that differ in every byte, so a part of either is never taken for one.
std::string text_of(char fill, std::size_t size) {
    std::string text(size, fill);
    text.front() = '{';
    text.back() = '}';
    return text;
}

const char* step_name(vantor::FileStep step) {
    switch (step) {
        case vantor::FileStep::create:
            return "create";
        case vantor::FileStep::write:
            return "write";
        case vantor::FileStep::sync:
            return "sync";
        case vantor::FileStep::rename:
            return "rename";
    }
    return "?";
}

// A killed child is found by its pipe: a busy machine may take long to run it.
constexpr int answer_deadline_ms = 120'000;

// The child saves the document as the program saves a settings page and holds the save up before
// the `stop`-th step it takes, telling the parent which; the parent kills it there. Returns the
// step's name, or empty when the save ended before it reached that step.
std::string kill_at_step(int stop, const fs::path& file, const nlohmann::json& document) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        int steps = 0;
        vantor::set_file_fault([&](vantor::FileStep step) {
            if (++steps == stop) {
                const char told = static_cast<char>(step);
                (void)!write(pipe_ends[1], &told, 1);
                for (;;) {
                    pause();
                }
            }
            return false;
        });
        const bool saved = vantor::write_json_file(file, document);
        const char done = saved ? 'd' : 'f';
        (void)!write(pipe_ends[1], &done, 1);
        _exit(0);
    }
    close(pipe_ends[1]);
    pollfd answer{pipe_ends[0], POLLIN, 0};
    char told = 0;
    const bool heard = poll(&answer, 1, answer_deadline_ms) == 1 && read(pipe_ends[0], &told, 1) == 1;
    close(pipe_ends[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(heard) << "the child never reached step " << stop;
    EXPECT_NE(told, 'f') << "the save failed without a fault";
    if (!heard || told == 'd' || told == 'f') {
        return {};
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return step_name(static_cast<vantor::FileStep>(told));
}

std::string document_text(const nlohmann::json& document) { return document.dump(4); }

// A kill before each step of a save, the one between the backup's rename and the file's included:
// the file holds the old or the new document, the backup the one before the file's, and they are
// two files, each a whole document. The next save goes through as usual.
TEST(KillAtEachStep, leaves_the_file_and_its_backup_as_two_files_each_a_whole_document) {
    const nlohmann::json zero = {{"resolution", "Original"}, {"wm_option", "Windowed"}};
    const nlohmann::json first = {{"resolution", "2x"}, {"wm_option", "Fullscreen"}, {"msaa", "4x"}};
    const nlohmann::json second = {{"resolution", "4x"}, {"wm_option", "Windowed"}, {"msaa", "Off"}, {"fps", 120}};
    std::vector<std::string> steps;
    for (int stop = 1;; ++stop) {
        testsupport::TempDir dir;
        const fs::path file = dir / "graphics.json";
        const fs::path backup = dir / "graphics.json.bak";
        ASSERT_TRUE(vantor::write_json_file(file, zero));
        ASSERT_TRUE(vantor::write_json_file(file, first));

        const std::string step = kill_at_step(stop, file, second);
        if (step.empty()) {
            break;
        }
        steps.push_back(step);
        const std::string where = "killed before step " + std::to_string(stop) + ", " + step;
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << where;
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(backup))) << where;
        EXPECT_FALSE(fs::equivalent(file, backup)) << where;
        EXPECT_EQ(fs::hard_link_count(file), 1u) << where;
        EXPECT_EQ(fs::hard_link_count(backup), 1u) << where;
        const std::string now = contents_of(file);
        const std::string kept = contents_of(backup);
        EXPECT_TRUE(now == document_text(first) || now == document_text(second)) << where << ": " << now;
        // Once the backup's rename is done it holds the file as it still is.
        const bool backup_replaced = steps.size() >= 8 || now == document_text(second);
        EXPECT_EQ(kept, backup_replaced ? document_text(first) : document_text(zero)) << where;

        const nlohmann::json third = {{"resolution", "Auto"}};
        ASSERT_TRUE(vantor::write_json_file(file, third)) << where;
        EXPECT_EQ(contents_of(file), document_text(third)) << where;
        EXPECT_EQ(contents_of(backup), now) << where;
    }
    // The temporary file made, written and synced, the backup's copy alike, then the two renames.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"create", "write", "sync", "create", "write", "sync", "rename", "rename"}));
}

class KillLoop : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KillLoop, a_killed_commit_leaves_the_old_or_the_new_file_and_a_whole_backup) {
    const std::size_t size = GetParam();
    const std::string old_text = text_of('o', size);
    const std::string new_text = text_of('n', size);
    testsupport::TempDir dir;
    const fs::path file = dir / "controller_pak_1.mpk";
    const fs::path backup = dir / "controller_pak_1.mpk.bak";

    // Kills spread over the start of the child and its first commit, so they land in every step
    // of one. What a trial leaves (old or new file and backup) is where the next one starts.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(save(file, i % 2 ? new_text : old_text));
    }
    const auto commit_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 10;
    const std::uint64_t seed = std::random_device{}();
    std::mt19937_64 random{seed};
    std::uniform_int_distribution<long> delay_us{0, commit_us + 500};

    for (int trial = 0; trial < trials; ++trial) {
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < commits_per_child; ++i) {
                save(file, i % 2 ? old_text : new_text);
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const std::string where = "trial " + std::to_string(trial) + " of seed " + std::to_string(seed);
        const std::string now = contents_of(file);
        ASSERT_TRUE(now == old_text || now == new_text) << where << ": the file holds " << now.size() << " bytes";
        ASSERT_TRUE(fs::exists(backup)) << where;
        const std::string kept = contents_of(backup);
        ASSERT_TRUE(kept == old_text || kept == new_text) << where << ": the backup holds " << kept.size() << " bytes";
        ASSERT_FALSE(fs::equivalent(file, backup)) << where << ": the file and its backup are one file";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, KillLoop, ::testing::Values(512, 32768),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::to_string(info.param) + "_bytes";
                         });

}  // namespace
