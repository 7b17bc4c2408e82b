#pragma once

#include <set>
#include <string>

#include "zorv/file_system.h"

namespace Zorv {

// Every path a file system lists, from begin() to end().
inline std::set<std::string> listed(const FileSystem& fileSystem) {
    std::set<std::string> paths;
    for (FileSystemIterator it = fileSystem.begin(), end = fileSystem.end(); !it->equal(*end); it->increment()) {
        paths.insert(it->value());
    }
    return paths;
}

}  // namespace Zorv
