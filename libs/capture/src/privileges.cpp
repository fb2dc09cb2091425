/*
 * Gives up the capabilities of the calling thread, tells whether it can capture, and bars it from
 * gaining privileges through a later exec. Both changes are read back from the kernel, so success
 * means the new state was observed, not just requested.
 */
#include "tq/capture/privileges.hpp"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tq::capture {
namespace {

std::string system_error(const char* step) {
    return std::string(step) + ": " + std::strerror(errno);
}

}  // namespace

core::Result<void, std::string> drop_capabilities() {
    // Ambient first: it may only hold what the permitted set holds.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return core::err(system_error("clearing the ambient capabilities"));
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 splits each set into two 32-bit words; all zero clears effective, permitted and
    // inheritable together.
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0) return core::err(system_error("capset"));

    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, held) != 0) return core::err(system_error("capget"));
    for (const auto& word : held) {
        if (word.effective || word.permitted || word.inheritable)
            return core::err(std::string("capabilities are still held after giving them up"));
    }
    // Only an answer of 1 counts as held; a capability number the running kernel does not know
    // gives -1 and passes.
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) {
        if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0) == 1)
            return core::err(std::string("an ambient capability is still held after giving them up"));
    }
    return {};
}

bool holds_capture_capability() noexcept {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, held) != 0) return false;
    // The effective set is what the kernel checks. CAP_NET_RAW is number 13, so this tests bit 13
    // of word 0.
    return (held[CAP_TO_INDEX(CAP_NET_RAW)].effective & CAP_TO_MASK(CAP_NET_RAW)) != 0;
}

core::Result<void, std::string> forbid_new_privileges() {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1)
        return core::err(system_error("no new privileges"));
    return {};
}

}  // namespace tq::capture
