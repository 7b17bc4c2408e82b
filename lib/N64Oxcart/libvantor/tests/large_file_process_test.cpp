// A settings file of a gigabyte (sparse, so the disk holds none of it) costs the start no more than
// a missing one: it is refused by its size. A child loads it, and its peak memory is read from the
// system when it ends. (POSIX only: the child is forked.)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "testsupport/temp_dir.h"
#include "testsupport/waiting.h"
#include "vantor/app_folder.h"
#include "vantor/config/config.h"

namespace {

namespace fs = std::filesystem;

// Far below the file's size; the test process itself takes a few MiB.
constexpr long peak_memory_bound_kib = 128 * 1024;

TEST(LargeSettingsFile, a_sparse_gigabyte_page_is_refused_by_its_size_within_little_memory) {
    testsupport::TempDir dir;
    dir.write_file("general.json", R"({"main_volume": 50})");
    fs::resize_file(dir / "general.json", std::uintmax_t{1} << 30);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        vantor::set_app_folder(dir.path());
        vantor::config::Config config{"General", "general", false};
        config.add_percent_option("main_volume", "Main Volume", "", 100.0);
        const bool defaulted =
            config.load_config() && config.get_option_value("main_volume") == vantor::config::ConfigValue{100.0};
        std::fflush(nullptr);
        _exit(defaulted ? 0 : 1);
    }

    int status = 0;
    rusage usage{};
    const bool ended = testsupport::wait_until([&] { return wait4(child, &status, WNOHANG, &usage) == child; },
                                               testsupport::event_deadline, std::chrono::milliseconds(10));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "loading the page did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the page did not take its defaults";
    EXPECT_LT(usage.ru_maxrss, peak_memory_bound_kib) << "peak resident memory in KiB";
    // Set aside by its name, whole.
    EXPECT_EQ(fs::file_size(dir / "general.json.broken1"), std::uintmax_t{1} << 30);
}

}  // namespace
