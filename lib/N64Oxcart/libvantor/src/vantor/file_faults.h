#pragma once

// A seam for tests of safe file writing: it fails chosen steps of a write or a commit as a full
// disk or a failing device would, without touching the file system.

#include <functional>

namespace vantor {

enum class FileStep {
    create,  // making the temporary file or the staged backup anew
    write,   // a write into the temporary file or into the staged backup
    sync,    // flushing the temporary file or the staged backup to the disk
    rename,  // putting the backup or the new file in place
};

// When set, asked before every step; true makes the step fail (a creation or a write as on a full
// disk, the others with an I/O error). Empty: nothing fails. Set it only while no file is being
// written. A test may also hold a step up there, to kill the process at it.
void set_file_fault(std::function<bool(FileStep)> fault);

}  // namespace vantor
