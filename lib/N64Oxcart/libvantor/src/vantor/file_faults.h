#pragma once

// A seam for tests of safe file writing: it fails chosen steps of a write or a commit as a full
// disk or a failing device would, without touching the file system.

#include <functional>

namespace vantor {

enum class FileStep {
    write,   // a write into the temporary file or into a backup copy
    sync,    // flushing the temporary file or a backup copy to the disk
    link,    // the hard link that keeps the old file as the backup (a copy is made when it fails)
    rename,  // putting the backup or the new file in place
};

// When set, asked before every step; true makes the step fail. Empty: nothing fails. Set it only
// while no file is being written.
void set_file_fault(std::function<bool(FileStep)> fault);

}  // namespace vantor
