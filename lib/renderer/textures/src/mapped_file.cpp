#include "zorv/mapped_file.h"

#include <cerrno>
#include <cstdio>

namespace Zorv {

bool MappedFile::open(const std::filesystem::path& path) {
    errno = 0;
    if (file.open(path)) {
        return true;
    }
    // The platform's mapping leaves the errno of the call that failed, and says in its text
    // whether that was opening or mapping; a file it refuses to map for not being a regular file
    // gets the code mmap gives such files.
    const unsigned long code = errno != 0 ? static_cast<unsigned long>(errno) : ENODEV;
    if (file.error().starts_with("cannot open")) {
        std::fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", path.string().c_str(), code);
    } else {
        std::fprintf(stderr, "MapViewOfFile failed with error %lu.\n", code);
    }
    return false;
}

}  // namespace Zorv
