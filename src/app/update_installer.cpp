/*
 * Decides, with root's rights, whether a package offered by a user is installed.
 * `install_release_package` runs a chain of checks that stops at the first failure, each with its
 * own exit code: version, key, reading the file, private copy, signature, identity, apt-get. The
 * user's file is read once; from then on only those bytes and the copy made from them count, so
 * later changes to the original have no effect. The order matters: apt-get may see the copy only
 * after its signature and identity have passed.
 */
#include "app/update_installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/child_process.hpp"
#include "app/minisign.hpp"
#include "app/package_fields.hpp"

namespace tq::app {

namespace {

std::string errno_text() {
    return std::strerror(errno);
}

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor number a second time, perhaps after it was given to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

/// The private copy and its folder, removed whatever happens.
struct PrivateCopy {
    std::string folder, file;
    // Runs on every return of `install_release_package` after the folder was made, and so after
    // apt-get has finished with the file. The file goes first, since rmdir needs an empty folder.
    ~PrivateCopy() {
        if (!file.empty()) ::unlink(file.c_str());
        if (!folder.empty()) ::rmdir(folder.c_str());
    }
};

InstallerResult fail(InstallerExit code, std::string message) {
    return {code, std::move(message)};
}

/// The user's file, read through a descriptor that follows no link and is a regular file, bounded.
std::optional<std::string> read_users_file(const std::string& path, std::size_t max, std::string& why) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe; the pipe is
    // then turned away by the S_ISREG check.
    Descriptor in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.fd < 0) {
        why = "could not open " + path + ": " + errno_text();
        return std::nullopt;
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so the answer holds for the very file that is
    // read below even if the path is changed meanwhile.
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + " is not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > max) {
        why = path + " is larger than allowed";
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "could not read " + path + ": " + errno_text();
            return std::nullopt;
        }
        if (n == 0) break;
        // The size is checked again while reading because the file may grow after fstat. A file of
        // exactly `max` bytes is accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > max) {
            why = path + " is larger than allowed";
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

/// The work root exists as a folder of this user (root) that nobody else may write.
bool private_root(const std::filesystem::path& root, std::string& why) {
    // An existing entry is no error here; the check below decides whether it will do. mkdir
    // creates only the last folder of the path, so the parent must exist.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "could not create " + root.string() + ": " + errno_text();
        return false;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder is refused. Write permission for the
    // group or others is refused as well: mode 0755 passes, 0775 does not.
    if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = root.string() + " is not a folder that only " + (::geteuid() == 0 ? "root" : "this user") +
              " may write";
        return false;
    }
    return true;
}

bool write_copy(const std::string& path, std::string_view bytes) {
    Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) return false;
    while (!bytes.empty()) {
        ssize_t n = ::write(out.fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::fsync(out.fd) == 0;
}

}  // namespace

std::optional<InstallRequest> parse_installer_arguments(int argc, const char* const* argv) {
    if (argc != 4) return std::nullopt;
    InstallRequest request{argv[1], argv[2], argv[3]};
    // An absolute path does not depend on the folder this process was started in.
    if (!request.package.starts_with('/') || request.signature.empty() || request.version.empty())
        return std::nullopt;
    return request;
}

InstallerResult install_release_package(const InstallRequest& request, const InstallerSettings& settings) {
    auto version = parse_version(request.version);
    // Only the spelling that `text()` gives back is accepted, since the caller's string goes into
    // the file name, the identity check and the messages.
    if (!version || version->text() != request.version)
        return fail(InstallerExit::usage, "not a release version: " + request.version);
    // The installed version itself is refused too: with 1.2.0 installed, 1.2.0 and 1.1.9 end here
    // and 1.2.1 goes on.
    if (!(settings.installed < *version)) {
        return fail(
            InstallerExit::not_newer,
            "version " + request.version + " is not newer than the installed " + settings.installed.text());
    }
    if (settings.public_key.empty())
        return fail(InstallerExit::bad_signature, "this build has no public key to check updates with");

    std::string why;
    auto bytes = read_users_file(request.package, settings.max_package_bytes, why);
    if (!bytes) return fail(InstallerExit::unreadable, why);

    if (!private_root(settings.work_root, why)) return fail(InstallerExit::no_private_folder, why);
    std::string pattern = (settings.work_root / "update-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return fail(InstallerExit::no_private_folder,
                    "could not create a folder in " + settings.work_root.string() + ": " + errno_text());
    PrivateCopy copy;
    copy.folder = pattern;
    std::string file = pattern + "/tq-manager_" + request.version + "_amd64.deb";
    // Set before the write, so that a half-written copy is removed too. The folder is new, so the
    // name cannot belong to anything else.
    copy.file = file;
    if (!write_copy(file, *bytes))
        return fail(InstallerExit::no_private_folder, "could not write " + file + ": " + errno_text());

    // Checked on the copy that nobody else can change, with the key of this build.
    auto signature = verify_minisign(*bytes, request.signature, settings.public_key);
    if (!signature)
        return fail(InstallerExit::bad_signature,
                    "the package's signature is not valid: " + signature.error());
    // Frees the package's memory, up to 256 MiB by default, before the steps that work on the file
    // alone.
    bytes.reset();
    auto identity = check_package_identity(file, request.version);
    if (!identity) return fail(InstallerExit::not_the_release, identity.error());

    auto environment = clean_environment();
    // Keeps debconf from asking questions during the install.
    environment.push_back("DEBIAN_FRONTEND=noninteractive");
    auto apt = run_child({settings.apt_get, "install", "-y", file}, environment, false);
    // The order of the tests counts: the status means something only if the child was started, and
    // its exit code only if it exited by itself.
    if (apt.spawn_error != 0 || !WIFEXITED(apt.status) || WEXITSTATUS(apt.status) != 0)
        return fail(InstallerExit::apt_failed, settings.apt_get + " ended with " + describe_end(apt));
    return {InstallerExit::installed, "installed version " + request.version};
}

}  // namespace tq::app
