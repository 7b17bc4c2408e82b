/*
 * Checks the paths worked out from the executable's own path: the log file beside it and the
 * working folder. Both come back empty for an empty path or one of 260 characters or more, where
 * length is counted in UTF-16 units, not bytes. The cases therefore sit in pairs on either side of
 * that limit, in ASCII, in three-byte characters and in surrogate pairs.
 */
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
    // The folder takes 252 characters with its two slashes, so seven more make 259, the longest
    // path accepted.
    const std::string exe_259 = std::string{folder_259}.append(259 - folder_259.size(), 'e');
    // The string constructor repeats only a single char, and these characters take several bytes
    // each.
    const auto repeat = [](const std::string& text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i) all += text;
        return all;
    };
    const std::string folder_of_tests = "C:\\" + repeat("\u8A66\u9A13", 40);  // "試験"
    const std::string utf8_259 = "C:\\" + repeat("\u8A66", 250);              // 253 characters, 753 bytes
    const std::string emoji_259 = "/" + repeat("\U0001F600", 129);            // 259 units, 517 bytes
    const Case cases[] = {
        {"/opt/vx/VelorixVantorized", "/opt/vx/VX.log"},
        {"C:\\Games\\VX.exe", "C:\\Games\\VX.log"},
        {"VelorixVantorized", "VX.log"},
        {exe_259, std::string{folder_259}.append("VX.log")},
        {std::string{exe_259}.append("e"), std::nullopt},
        {"", std::nullopt},
        // Characters, not bytes: 105 characters in 265 bytes, and 259 or 260 of them in far more.
        {folder_of_tests + "\\VelorixVantorized.exe", folder_of_tests + "\\VX.log"},
        {utf8_259 + "\\e.exe", utf8_259 + "\\VX.log"},
        {utf8_259 + "x\\e.exe", std::nullopt},
        // Past U+FFFF a character is two UTF-16 units.
        {emoji_259, "/VX.log"},
        {emoji_259 + "e", std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the failing case by its length in bytes, as the paths are too long to read.
        SCOPED_TRACE(c.executable.size());
        EXPECT_EQ(log_file_path_for(c.executable, "VX.log"), c.log);
    }
}

TEST(WorkingFolder, is_the_executables_folder_unless_the_path_is_too_long) {
    EXPECT_EQ(working_folder_for("/opt/vx/VelorixVantorized"), std::filesystem::path{"/opt/vx"});
    EXPECT_EQ(working_folder_for(""), std::nullopt);
    // The slash and 259 letters make 260, the first length refused.
    EXPECT_EQ(working_folder_for(std::string(1, '/').append(259, 'x')), std::nullopt);
    // Counted as the log's path is: 121 characters in 287 bytes keep their folder.
    std::string deep = "/";
    for (int i = 0; i < 40; ++i) {
        deep += "試験";
    }
    deep += "/VelorixVantorized";
    EXPECT_EQ(working_folder_for(deep), std::filesystem::path{deep}.parent_path());
}

}  // namespace
}  // namespace vantor
