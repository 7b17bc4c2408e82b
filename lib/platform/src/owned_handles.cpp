// Destruction and moves of the platform's owning handles, the same on every system: each gives its
// resource back through its own system-specific close, unload or release.
#include <utility>

#include "platform/dynamic_library.h"
#include "platform/file_lock.h"
#include "platform/mapped_file.h"
#include "platform/output_file.h"
#include "platform/virtual_memory.h"

namespace platform {

DynamicLibrary::~DynamicLibrary() { unload(); }

// The source is left with a null handle, so two objects never hold the same library.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // Without this test, moving an object onto itself would unload the library it is meant to
    // keep.
    if (this != &other) {
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

FileLock::~FileLock() { unlock(); }

// no_handle marks the source as holding no lock.
FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        unlock();
        handle_ = std::exchange(other.handle_, no_handle);
    }
    return *this;
}

MappedFile::~MappedFile() { close(); }

// The address, size and open flag are reset together in the source. The error number is only
// copied, so the source still has it.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      open_(std::exchange(other.open_, false)),
      error_(std::move(other.error_)),
      error_number_(other.error_number_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The old mapping must go before its fields are overwritten, since they are the only
        // record of it.
        close();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        open_ = std::exchange(other.open_, false);
        error_ = std::move(other.error_);
        error_number_ = other.error_number_;
    }
    return *this;
}

MemoryReservation::~MemoryReservation() { release(); }

// A null base and zero size are what release itself leaves, so the source's destructor finds
// nothing to free.
MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
    if (this != &other) {
        release();
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// The result of close is dropped here. A caller that must know whether closing failed calls close
// itself first.
OutputFile::~OutputFile() { close(); }

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // An error from closing the old file is lost here too.
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

}  // namespace platform
