#include <gtest/gtest.h>

#include <string>

#include "main/rumble_requests.h"
#include "main/startup_log.h"
#include "vantor/runtime.h"

namespace vantor {
namespace {

TEST(LogFile, sits_beside_the_executable_while_the_path_is_shorter_than_260_characters) {
    struct Case {
        std::string executable;
        std::optional<std::string> log;
    };
    const std::string folder_259 = std::string(1, '/').append(250, 'd').append("/");
    const std::string exe_259 = std::string{folder_259}.append(259 - folder_259.size(), 'e');
    const Case cases[] = {
        {"/opt/vx/VelorixVantorized", "/opt/vx/VX.log"},
        {"C:\\Games\\VX.exe", "C:\\Games\\VX.log"},
        {"VelorixVantorized", "VX.log"},
        {exe_259, std::string{folder_259}.append("VX.log")},
        {std::string{exe_259}.append("e"), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable.size());
        EXPECT_EQ(log_file_path_for(c.executable, "VX.log"), c.log);
    }
}

TEST(WorkingFolder, is_the_executables_folder_unless_the_path_is_too_long) {
    EXPECT_EQ(working_folder_for("/opt/vx/VelorixVantorized"), std::filesystem::path{"/opt/vx"});
    EXPECT_EQ(working_folder_for(""), std::nullopt);
    EXPECT_EQ(working_folder_for(std::string(1, '/').append(259, 'x')), std::nullopt);
}

struct SentRumble {
    static inline std::vector<std::pair<int, bool>> log;
    static void send(int port, bool on) { log.emplace_back(port, on); }
};

TEST(Rumble, a_request_not_renewed_for_more_than_six_vis_stops_the_motor) {
    SentRumble::log.clear();
    RumbleRequests rumble{&SentRumble::send};
    rumble.set_rumble(1, true);
    for (std::uint32_t vi = 0; vi < RumbleRequests::timeout_vis; ++vi) {
        rumble.rumble_timeout();
    }
    rumble.set_rumble(1, true);  // renewed: the count starts again
    for (std::uint32_t vi = 0; vi < RumbleRequests::timeout_vis; ++vi) {
        rumble.rumble_timeout();
    }
    EXPECT_EQ(SentRumble::log, (std::vector<std::pair<int, bool>>{{1, true}, {1, true}}));
    rumble.rumble_timeout();
    rumble.rumble_timeout();
    EXPECT_EQ(SentRumble::log.back(), (std::pair<int, bool>{1, false}));
    EXPECT_EQ(SentRumble::log.size(), 3u);
}

TEST(Rumble, ports_outside_the_four_console_ports_are_ignored) {
    SentRumble::log.clear();
    RumbleRequests rumble{&SentRumble::send};
    rumble.set_rumble(4, true);
    rumble.set_rumble(-1, true);
    EXPECT_TRUE(SentRumble::log.empty());
}

}  // namespace
}  // namespace vantor
