#include "zorv/mapped_file.h"

#include <cerrno>
#include <cstdio>

namespace Zorv {

bool MappedFile::open(const std::filesystem::path& path) {
    if (file.open(path)) {
        return true;
    }
    // The platform's mapping says in its text whether opening or mapping failed; a file it refuses
    // to map for not being a regular file gets the code mmap gives such files.
    const unsigned long code = file.error_number() != 0 ? file.error_number() : ENODEV;
    if (file.error().starts_with("cannot open")) {
        std::fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", path.string().c_str(), code);
    } else {
        std::fprintf(stderr, "MapViewOfFile failed with error %lu.\n", code);
    }
    return false;
}

}  // namespace Zorv
