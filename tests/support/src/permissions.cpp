/*
 * Lets a test see permission bits at work even when it runs as root. On Linux the constructor
 * saves the thread's effective capabilities and drops the two in over_permissions, and the
 * destructor puts the saved set back, so both must run on one thread. On Windows both do nothing.
 */
#include "testsupport/permissions.h"

#if !defined(_WIN32)
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace testsupport {

#if defined(_WIN32)

PermissionsApply::PermissionsApply() = default;
PermissionsApply::~PermissionsApply() = default;

#else

namespace {

// The capabilities that let root read, list and write whatever the bits say.
constexpr unsigned over_permissions = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool get_capabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool set_capabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    // Pid 0: the calling thread alone, so the test's other threads keep theirs.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

PermissionsApply::PermissionsApply() {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (!get_capabilities(data)) {
        return;
    }
    // Saved before the bits are cleared, as the destructor restores from this value.
    effective_ = data[0].effective;
    // Neither capability is in effect, so the bits already count and there is nothing to restore.
    if ((effective_ & over_permissions) == 0) {
        applies_ = true;
        return;
    }
    data[0].effective &= ~over_permissions;
    dropped_ = set_capabilities(data);
    applies_ = dropped_;
}

PermissionsApply::~PermissionsApply() {
    if (!dropped_) {
        return;
    }
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    // Read afresh, so that the permitted and inheritable sets go back as they are now.
    if (get_capabilities(data)) {
        data[0].effective = effective_;
        set_capabilities(data);
    }
}

#endif

}  // namespace testsupport
