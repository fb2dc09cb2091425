#include "tq/core/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tq::core {

namespace fs = std::filesystem;

Result<void, std::string> create_private_folder(const fs::path& folder, const fs::path& top) {
    // Made part by part, so that every folder this call creates is 0700 from its first moment: nothing can
    // be listed in the gap between a creation and a later chmod.
    fs::path at;
    for (const auto& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return err("Cannot create " + at.string() + ": " + std::strerror(errno));
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return err("Cannot create " + folder.string() + ": " + std::strerror(errno ? errno : ENOTDIR));
    }
    if (top.empty()) return {};
    for (fs::path p = folder;; p = p.parent_path()) {
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
            ::chmod(p.c_str(), st.st_mode & 07700);
        }
        if (p == top || !p.has_relative_path() || p.parent_path() == p) break;
    }
    return {};
}

}  // namespace tq::core
