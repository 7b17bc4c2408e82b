#pragma once

// Permission bits that stop the calling thread as they stop a user, also when the tests run as
// root: root's capabilities that pass over them are dropped from the thread while the object lives.

namespace testsupport {

class PermissionsApply {
public:
    PermissionsApply();
    ~PermissionsApply();
    PermissionsApply(const PermissionsApply&) = delete;
    PermissionsApply& operator=(const PermissionsApply&) = delete;

    // False where permission bits cannot be made to stop this thread (Windows, or capabilities the
    // system does not let it drop): a test of them skips.
    bool apply() const { return applies_; }

private:
    bool applies_ = false;
    bool dropped_ = false;
    unsigned effective_ = 0;  // the capabilities' first word before
};

inline constexpr char permissions_do_not_apply[] = "permission bits do not stop this thread here";

}  // namespace testsupport
