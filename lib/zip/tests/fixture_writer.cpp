// Writes the archives of the test writer that fixtures/make_fixtures.py checks with 7z and commits.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "zip_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Truncates a file of that name if there is one. An ofstream does not create folders, so the
    // output folder must exist; a failed open makes this return false.
    const auto write = [&](const char* name, ziptest::Form form) {
        const std::vector<std::uint8_t> bytes = ziptest::write_archive(ziptest::fixture_members(), form);
        std::ofstream file(folder / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.good();
    };
    // The && stops at the first failure, so the zip64 archive is not attempted once the plain one
    // has failed.
    const bool written =
        write("writer-zstd.zip", ziptest::Form::plain) && write("writer-zstd-zip64.zip", ziptest::Form::zip64);
    if (!written) {
        std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    }
    return written ? 0 : 1;
}
