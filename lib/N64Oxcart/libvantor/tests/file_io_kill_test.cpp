// Safe file writing under a kill: a child commits one file over and over, and is killed at a random
// instant. Whenever it died, the file holds the old or the new contents and its backup is whole.
// (POSIX only: the child is forked and killed with SIGKILL.)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "file_faults.h"
#include "testsupport/temp_dir.h"
#include "vantor/file_io.h"

namespace {

namespace fs = std::filesystem;

constexpr int trials = 200;
constexpr int commits_per_child = 1000;

bool save(const fs::path& path, const std::string& text) {
    return vantor::write_output_file(path, [&text](std::ostream& out) { out << text; });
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

struct Loop {
    std::size_t size;
    bool backup_by_copy;  // as on a file system without hard links
};

void PrintTo(const Loop& loop, std::ostream* out) {
    *out << loop.size << " bytes, backup by " << (loop.backup_by_copy ? "copy" : "link");
}

class KillLoop : public ::testing::TestWithParam<Loop> {
protected:
    void SetUp() override {
        if (GetParam().backup_by_copy) {
            vantor::set_file_fault([](vantor::FileStep step) { return step == vantor::FileStep::link; });
        }
    }
    void TearDown() override { vantor::set_file_fault({}); }
};

TEST_P(KillLoop, a_killed_commit_leaves_the_old_or_the_new_file_and_a_whole_backup) {
    const std::size_t size = GetParam().size;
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
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, KillLoop,
                         ::testing::Values(Loop{512, false}, Loop{32768, false}, Loop{512, true}, Loop{32768, true}),
                         [](const ::testing::TestParamInfo<Loop>& info) {
                             return std::to_string(info.param.size) + "_bytes_backup_by_" +
                                    (info.param.backup_by_copy ? "copy" : "link");
                         });

}  // namespace
