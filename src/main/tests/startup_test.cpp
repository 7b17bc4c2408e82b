#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vantor
