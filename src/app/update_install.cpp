/*
 * Takes a downloaded package from memory to the root-side installer and turns the way that process
 * ended into an `InstallOutcome`. `install_package` writes the bytes into a fresh temporary
 * folder, runs the installer on that file, then sorts the end of the child in a fixed order: not
 * started, ended by a signal, exit code 0, 126, 127, and the rest through `explain_failure`. The
 * outcome starts as `failed`, so an early return needs only an error text. The temporary file has
 * to outlive the child, which is why its owner is a local of `install_package`.
 */
#include "app/update_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/child_process.hpp"
#include "app/update_installer.hpp"

namespace tq::app {

namespace {

std::string errno_text(int code) {
    return std::strerror(code);
}

// A write may take only part of the bytes, so the view shrinks by what was taken until nothing is
// left; a call interrupted by a signal is repeated. Empty input succeeds without a write.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

/// The installer's own explanation: its last error line ("E: ..." from apt, "dpkg: error ..." from dpkg).
std::string last_error_line(const std::string& output) {
    std::string found;
    std::size_t at = 0;
    while (at < output.size()) {
        auto end = output.find('\n', at);
        // A last line without a newline ends at the end of the text; `at` then becomes size + 1
        // and the loop stops.
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + at, end - at);
        // Later matches overwrite earlier ones: "E: a", "dpkg: error b", "done" gives "dpkg: error
        // b".
        if (line.starts_with("E: ") || line.starts_with("dpkg: error")) found = line;
        at = end + 1;
    }
    return found;
}

struct TemporaryPackage {
    std::string folder, file;
    // The file goes first, because rmdir removes only an empty folder. An empty member stands for
    // something that was not created.
    ~TemporaryPackage() {
        if (!file.empty()) ::unlink(file.c_str());
        if (!folder.empty()) ::rmdir(folder.c_str());
    }
};

/// The installer's own line about what went wrong ("tq-update-install: ...").
std::string installer_line(const std::string& output) {
    constexpr std::string_view prefix = "tq-update-install: ";
    auto at = output.rfind(prefix);
    if (at == std::string::npos) return {};
    auto end = output.find('\n', at);
    // With "x", a newline, then "tq-update-install: bad" and a newline, `at` is 2, the prefix has
    // 19 characters and `end` is 24, so 24 - 2 - 19 = 3 characters, "bad", are returned.
    return output.substr(at + prefix.size(),
                         end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

/// What the installer's exit code means for the user.
void explain_failure(int code, InstallOutcome& outcome) {
    std::string detail = installer_line(outcome.output);
    switch (static_cast<InstallerExit>(code)) {
        case InstallerExit::usage:
            outcome.error = "the installer refused its arguments";
            break;
        case InstallerExit::unreadable:
            outcome.error = "the installer could not read the package";
            break;
        case InstallerExit::bad_signature:
        case InstallerExit::not_the_release:
        case InstallerExit::not_newer:
            outcome.error = "the installer refused the package";
            break;
        case InstallerExit::apt_failed:
            outcome.error = "apt-get could not install the package";
            // The installer's own line says only how apt-get ended, so the reason is looked for in
            // the error lines of apt or dpkg instead.
            detail = last_error_line(outcome.output);
            break;
        case InstallerExit::no_private_folder:
            outcome.error = "the installer could not copy the package to a private folder";
            break;
        default:
            outcome.error = "the installer failed with exit code " + std::to_string(code);
            detail = last_error_line(outcome.output);
            break;
    }
    if (!detail.empty()) outcome.error += ": " + detail;
}

}  // namespace

std::vector<std::string> system_installer(bool as_root) {
    std::vector<std::string> command = {std::string(package_installer)};
    if (!as_root) command.insert(command.begin(), "/usr/bin/pkexec");
    return command;
}

InstallOutcome install_package(const PackageToInstall& package, const std::vector<std::string>& installer) {
    InstallOutcome outcome;
    if (installer.empty()) {
        outcome.error = "no installer is configured";
        return outcome;
    }
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp replaces the six X in place, so
    // `pattern` must be writable and afterwards holds the real folder name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tq-manager-update-XXXXXX";
    TemporaryPackage temporary;
    // A folder of our own (0700): the installer copies the file from here before it checks it.
    if (!::mkdtemp(pattern.data())) {
        outcome.error = "could not create a temporary folder for the package: " + errno_text(errno);
        return outcome;
    }
    temporary.folder = pattern;
    std::string path = (std::filesystem::path(pattern) / package.file_name).string();
    // O_EXCL makes the open fail if the name is already there, and O_CLOEXEC keeps the descriptor
    // out of the installer started below.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        outcome.error = "could not write the package to " + path + ": " + errno_text(errno);
        return outcome;
    }
    // Set only after the open succeeded, so that the destructor never unlinks a file this call did
    // not create.
    temporary.file = path;
    bool written = write_all(fd, package.bytes) && ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    int write_errno = errno;
    ::close(fd);
    if (!written) {
        outcome.error = "could not write the package to " + path + ": " + errno_text(write_errno);
        return outcome;
    }

    std::vector<std::string> argv = installer;
    argv.insert(argv.end(), {path, package.signature, package.version});
    ChildResult run = run_child(argv, clean_environment());
    outcome.output = std::move(run.output);
    if (run.spawn_error != 0) {
        outcome.error = "could not start " + installer.front() + ": " + errno_text(run.spawn_error);
        return outcome;
    }
    if (WIFSIGNALED(run.status)) {
        outcome.error = "the installer was ended by signal " + std::to_string(WTERMSIG(run.status));
        return outcome;
    }
    int code = WEXITSTATUS(run.status);
    if (code == 0) {
        outcome.kind = InstallOutcome::Kind::installed;
        return outcome;
    }
    // 126 and 127 come from pkexec, not from the installer, whose own codes end at 8; they are
    // sorted out before `explain_failure` reads the code as an `InstallerExit`.
    if (code == 126) {
        outcome.kind = InstallOutcome::Kind::cancelled;
        outcome.error = "the password request was cancelled";
        return outcome;
    }
    if (code == 127) {
        outcome.error =
            "the permission to install was not given (no password prompt could be shown, or the "
            "password was refused)";
        return outcome;
    }
    explain_failure(code, outcome);
    return outcome;
}

}  // namespace tq::app
