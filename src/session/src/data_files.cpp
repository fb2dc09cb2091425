#include "tq/session/data_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tq::session {
namespace fs = std::filesystem;

OwnedFile::~OwnedFile() {
    if (fd_ >= 0) ::close(fd_);
}

int OwnedFile::release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

DataRoot fixed_data_root(fs::path root) {
    return [root = std::move(root)]() -> core::Result<fs::path, std::string> { return root; };
}

core::Result<void, std::string> create_private_folders(const fs::path& root, const fs::path& folder) {
    fs::path at;
    for (const auto& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return core::err("Cannot create " + at.string() + ": " + std::strerror(errno));
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return core::err("Cannot create " + folder.string() + ": " + std::strerror(errno ? errno : ENOTDIR));
    }
    // Tighten the root and what lies below it, never the user's own folders above it.
    for (fs::path p = folder;; p = p.parent_path()) {
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
            ::chmod(p.c_str(), 0700);
        }
        if (p == root || !p.has_relative_path() || p.parent_path() == p) break;
    }
    return {};
}

core::Result<fs::path, std::string> data_subdir(const DataRoot& root, std::string_view name) {
    auto base = root();
    if (!base) return core::err(base.error());
    fs::path folder = base.value() / name;
    auto made = create_private_folders(base.value(), folder);
    if (!made) return core::err(made.error());
    return folder;
}

core::Result<UniqueFile, std::string> create_unique_file(const DataRoot& root, std::string_view folder,
                                                         std::string_view prefix, std::string_view ext,
                                                         std::uint64_t ms) {
    auto dir = data_subdir(root, folder);
    if (!dir) return core::err(dir.error());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + "-" + std::to_string(ms);
        if (attempt > 0) name += "-" + std::to_string(attempt);
        name += "." + std::string(ext);
        fs::path path = dir.value() / name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) return UniqueFile{path, OwnedFile(fd)};
        if (errno == EEXIST) continue;
        return core::err("Cannot create " + path.string() + ": " + std::strerror(errno));
    }
    return core::err("Cannot pick a free file name in " + dir.value().string());
}

core::Result<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return core::err(std::string(std::strerror(errno)));
        if (n == 0) return core::err(std::string("failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

core::Result<std::string, std::string> write_session_file(const DataRoot& root, std::string_view folder,
                                                          std::string_view prefix, std::string_view ext,
                                                          std::string_view bytes, std::uint64_t ms) {
    auto created = create_unique_file(root, folder, prefix, ext, ms);
    if (!created) return core::err(created.error());
    auto written = write_all(created->file.fd(), bytes);
    if (!written) return core::err("Cannot write " + created->path.string() + ": " + written.error());
    return created->path.string();
}

}  // namespace tq::session
