#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Writes `contents` to `name` inside the folder (creating its parent folders) and returns the path.
    std::filesystem::path write_file(const std::filesystem::path& name, std::string_view contents) const;

private:
    std::filesystem::path path_;
};

// The whole contents of a file; throws when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace testsupport
