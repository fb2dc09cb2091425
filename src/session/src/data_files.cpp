/*
 * Creates files in private subfolders of a data root and owns the descriptors opened for them. The
 * root is a callable asked anew on each use, so its failure travels back as an error text, like
 * those of the system calls. Two ways lead to a new file: one hands the caller an open descriptor
 * under the final name, the other writes the whole text under a temporary name and renames it once
 * complete. Both try the same numbered names and leave an existing file untouched.
 */
#include "tq/session/data_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "tq/core/atomic_file.hpp"
#include "tq/core/private_folder.hpp"

namespace tq::session {
namespace fs = std::filesystem;

OwnedFile::~OwnedFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Gives up ownership: the destructor finds -1 afterwards and closes nothing, so the caller must
// close the returned descriptor.
int OwnedFile::release() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

DataRoot fixed_data_root(fs::path root) {
    return [root = std::move(root)]() -> core::Result<fs::path, std::string> { return root; };
}

core::Result<fs::path, std::string> data_subdir(const DataRoot& root, std::string_view name) {
    auto base = root();
    if (!base) return core::err(base.error());
    fs::path folder = base.value() / name;
    auto made = core::create_private_folder(folder, base.value());
    if (!made) return core::err(made.error());
    return folder;
}

namespace {

/// The candidate `attempt` (0 to 99) of a session file's name: PREFIX-MS.EXT, then PREFIX-MS-N.EXT.
fs::path session_file_name(const fs::path& dir, std::string_view prefix, std::string_view ext,
                           std::uint64_t ms, int attempt) {
    std::string name = std::string(prefix) + "-" + std::to_string(ms);
    // With prefix "fight", ms 5000 and ext "json", attempt 0 gives fight-5000.json and attempt 2
    // gives fight-5000-2.json.
    if (attempt > 0) name += "-" + std::to_string(attempt);
    return dir / (name + "." + std::string(ext));
}

constexpr int session_file_names = 100;

}  // namespace

core::Result<UniqueFile, std::string> create_unique_file(const DataRoot& root, std::string_view folder,
                                                         std::string_view prefix, std::string_view ext,
                                                         std::uint64_t ms) {
    auto dir = data_subdir(root, folder);
    if (!dir) return core::err(dir.error());
    for (int attempt = 0; attempt < session_file_names; ++attempt) {
        fs::path path = session_file_name(dir.value(), prefix, ext, ms, attempt);
        // O_EXCL makes the check and the creation one step: a name that is already taken fails
        // with EEXIST and the next number is tried.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return UniqueFile{path, OwnedFile(fd)};
        if (errno == EEXIST) continue;
        return core::err("Cannot create " + path.string() + ": " + std::strerror(errno));
    }
    return core::err("Cannot pick a free file name in " + dir.value().string());
}

core::Result<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the view shrinks by that part and the loop goes
        // on with the rest. An empty text succeeds without a write.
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
    auto dir = data_subdir(root, folder);
    if (!dir) return core::err(dir.error());
    // The bytes go to a hidden temporary file first and are flushed to the disk, so that a full disk or a
    // power cut never leaves a summary file half-written or empty: a summary exists whole or not at all.
    const fs::path first = session_file_name(dir.value(), prefix, ext, ms, 0);
    const fs::path temporary = dir.value() / ("." + first.filename().string() + ".tmp");
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return core::err("Cannot create " + first.string() + ": " + std::strerror(errno));
    {
        OwnedFile file(fd);
        auto written = write_all(file.fd(), bytes);
        if (written && ::fsync(file.fd()) != 0) written = core::err(std::string(std::strerror(errno)));
        // Closing by hand catches an error that only close reports. After release() the destructor
        // has nothing left to close; if an earlier step failed, the short circuit skips this and
        // the destructor closes.
        if (written && ::close(file.release()) != 0) written = core::err(std::string(std::strerror(errno)));
        if (!written) {
            ::unlink(temporary.c_str());
            return core::err("Cannot write " + first.string() + ": " + written.error());
        }
    }
    for (int attempt = 0; attempt < session_file_names; ++attempt) {
        const fs::path path = session_file_name(dir.value(), prefix, ext, ms, attempt);
        // The error number is returned, not left in errno. A taken name keeps the temporary file
        // in place for the next attempt.
        int code = core::rename_without_replacing(temporary, path);
        if (code == 0) return path.string();
        if (code == EEXIST) continue;
        ::unlink(temporary.c_str());
        return core::err("Cannot create " + path.string() + ": " + std::strerror(code));
    }
    ::unlink(temporary.c_str());
    return core::err("Cannot pick a free file name in " + dir.value().string());
}

}  // namespace tq::session
