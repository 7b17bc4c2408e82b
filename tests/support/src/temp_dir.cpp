/*
 * Gives a test a folder of its own under the system's temporary path, with helpers to fill it and
 * to read files back. The constructor stores the path only once the folder has been created,
 * write_file places files below that path, and the destructor removes the whole tree. read_file
 * stands apart from the class and takes any path.
 */
#include "testsupport/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
    // create_directory fails on a name that exists, so a name is never shared; mkdtemp is POSIX only.
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "vx-test-";
        for (int i = 0; i < 10; ++i) name += digits[random() % 36];
        std::error_code error;
        // An existing folder gives false with no error set, so the loop tries another name; a real
        // error throws at once.
        if (std::filesystem::create_directory(base / name, error)) {
            path_ = base / name;
            return;
        }
        if (error) throw std::system_error(error, "cannot create a temporary folder");
    }
    throw std::runtime_error("cannot create a temporary folder: every name was taken");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write_file(const std::filesystem::path& name, std::string_view contents) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Stream errors only set flags, so one check after the flush catches a failed open, a failed
    // write and a full disk alike.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

}  // namespace testsupport
