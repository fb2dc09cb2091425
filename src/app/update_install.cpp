#include "app/update_install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace tq::app {

namespace {

constexpr std::size_t max_output = 64u << 10;

std::string errno_text(int code) {
    return std::strerror(code);
}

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
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + at, end - at);
        if (line.starts_with("E: ") || line.starts_with("dpkg: error")) found = line;
        at = end + 1;
    }
    return found;
}

struct TemporaryPackage {
    std::string folder, file;
    ~TemporaryPackage() {
        if (!file.empty()) ::unlink(file.c_str());
        if (!folder.empty()) ::rmdir(folder.c_str());
    }
};

struct RunResult {
    int spawn_error = 0;
    int status = 0;
    std::string output;
};

RunResult run_collecting_output(const std::vector<std::string>& argv) {
    RunResult result;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.spawn_error = errno;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        result.spawn_error = spawned;
        return result;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (result.output.size() > 2 * max_output) result.output.erase(0, result.output.size() - max_output);
    }
    ::close(pipe_fds[0]);
    if (result.output.size() > max_output) result.output.erase(0, result.output.size() - max_output);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

std::vector<std::string> system_installer(bool as_root) {
    std::vector<std::string> command = {"apt-get", "install", "-y"};
    if (!as_root) command.insert(command.begin(), "pkexec");
    return command;
}

InstallOutcome install_package(std::string_view package, const std::string& file_name,
                               const std::vector<std::string>& installer) {
    InstallOutcome outcome;
    if (installer.empty()) {
        outcome.error = "no installer is configured";
        return outcome;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tq-manager-update-XXXXXX";
    TemporaryPackage temporary;
    // A folder of our own (0700) so that no other user can swap the checked file before it is installed.
    if (!::mkdtemp(pattern.data())) {
        outcome.error = "could not create a temporary folder for the package: " + errno_text(errno);
        return outcome;
    }
    temporary.folder = pattern;
    std::string path = (std::filesystem::path(pattern) / file_name).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        outcome.error = "could not write the package to " + path + ": " + errno_text(errno);
        return outcome;
    }
    temporary.file = path;
    bool written = write_all(fd, package) && ::fsync(fd) == 0;
    int write_errno = errno;
    ::close(fd);
    if (!written) {
        outcome.error = "could not write the package to " + path + ": " + errno_text(write_errno);
        return outcome;
    }

    std::vector<std::string> argv = installer;
    argv.push_back(path);
    RunResult run = run_collecting_output(argv);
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
    outcome.error = "the installer failed with exit code " + std::to_string(code);
    if (auto line = last_error_line(outcome.output); !line.empty()) outcome.error += ": " + line;
    return outcome;
}

}  // namespace tq::app
