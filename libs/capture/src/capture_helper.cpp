#include "tq/capture/capture_helper.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tq/capture/helper_records.hpp"

namespace tq::capture {
namespace {

using helper::RecordKind;
using helper::RecordReader;

/// A short stall of the program is absorbed by the pipe before the kernel's buffer has to.
constexpr int pipe_bytes = 1 << 20;
/// Listing and opening a device takes milliseconds; a helper that says nothing for this long is stuck.
constexpr int open_answer_ms = 15000;
/// A helper that runs ends within milliseconds of SIGTERM; one that has not after this long is stopped
/// (a debugger, a job-control stop, a frozen cgroup) or stuck, and is killed, which a stopped process
/// obeys too.
constexpr auto term_grace = std::chrono::milliseconds(1000);

enum class Reaped { exited, gone, running };

/// Waits for `pid` to end until `deadline`: `exited` with its exit in `status`, `gone` when it is no child
/// to wait for any more, `running` when the time ran out first.
Reaped reap_until(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) return Reaped::exited;
        if (reaped < 0 && errno != EINTR) return Reaped::gone;
        if (std::chrono::steady_clock::now() >= deadline) return Reaped::running;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

/// Ends the helper: SIGTERM, a bounded wait, then SIGKILL and the wait for it; true when `status` holds
/// its exit.
bool end_helper(pid_t pid, int& status) {
    ::kill(pid, SIGTERM);
    const Reaped reaped = reap_until(pid, std::chrono::steady_clock::now() + term_grace, status);
    if (reaped != Reaped::running) return reaped == Reaped::exited;
    ::kill(pid, SIGKILL);
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == pid;
}

std::string exit_text(int status) {
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("it was ended by signal ") + ::strsignal(WTERMSIG(status));
    return "it ended";
}

class HelperSource final : public FrameSource {
  public:
    HelperSource(pid_t pid, int fd) : pid_(pid), fd_(fd), reader_(fd) {}
    ~HelperSource() override { end(); }
    HelperSource(const HelperSource&) = delete;
    HelperSource& operator=(const HelperSource&) = delete;

    /// Reads up to the device's link type or the helper's open failure.
    std::optional<CaptureError> wait_until_open() {
        RecordReader::Record record;
        std::string error;
        for (;;) {
            auto status = reader_.next(record, open_answer_ms, error);
            if (status == RecordReader::Status::timeout) {
                return CaptureError{CaptureFailure::device, "The capture helper did not answer within " +
                                                                std::to_string(open_answer_ms / 1000) +
                                                                " s."};
            }
            if (status != RecordReader::Status::record)
                return CaptureError{CaptureFailure::device, ended(status, error)};
            if (record.kind == RecordKind::link_type && record.payload.size() == sizeof link_type_) {
                std::memcpy(&link_type_, record.payload.data(), sizeof link_type_);
                return std::nullopt;
            }
            if (record.kind == RecordKind::open_failed) {
                if (auto failure = helper::read_open_failed(record.payload)) return failure;
            }
            return CaptureError{CaptureFailure::device, "The capture helper sent an unknown answer."};
        }
    }

    ReadOutcome next(Frame& frame, std::string& error) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(read_timeout_ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            RecordReader::Record record;
            std::string failure;
            auto status = reader_.next(record, static_cast<int>(std::max<long>(left.count(), 0)), failure);
            if (status == RecordReader::Status::timeout) return ReadOutcome::timeout;
            if (status != RecordReader::Status::record) {
                error = ended(status, failure);
                return ReadOutcome::error;
            }
            switch (record.kind) {
                case RecordKind::frame:
                    if (auto read = helper::read_frame(record.payload)) {
                        frame = *read;
                        return ReadOutcome::frame;
                    }
                    error = ended(RecordReader::Status::malformed, "a frame record without its time");
                    return ReadOutcome::error;
                case RecordKind::dropped:
                    if (record.payload.size() == sizeof(std::uint64_t)) {
                        std::uint64_t dropped = 0;
                        std::memcpy(&dropped, record.payload.data(), sizeof dropped);
                        dropped_.store(dropped, std::memory_order_relaxed);
                    }
                    continue;
                case RecordKind::read_error:
                    error.assign(reinterpret_cast<const char*>(record.payload.data()), record.payload.size());
                    return ReadOutcome::error;
                default:
                    error = "The capture helper sent an unknown record.";
                    return ReadOutcome::error;
            }
        }
    }

    int link_type() const override { return link_type_; }
    std::uint64_t library_dropped() override { return dropped_.load(std::memory_order_relaxed); }
    pid_t pid() const noexcept { return pid_; }

  private:
    /// Why the helper's records stopped: its own end, with the exit it made. A helper that sent what it
    /// should not is ended first.
    std::string ended(RecordReader::Status why, const std::string& error) {
        std::string text = "The capture helper stopped";
        if (!error.empty()) text += " (" + error + ")";
        if (pid_ > 0) {
            int status = 0;
            // A helper that closed its end is on its way out; one that sent nonsense is ended.
            const Reaped reaped =
                why == RecordReader::Status::malformed
                    ? Reaped::running
                    : reap_until(pid_, std::chrono::steady_clock::now() + term_grace, status);
            const bool exited =
                reaped == Reaped::running ? end_helper(pid_, status) : reaped == Reaped::exited;
            pid_ = 0;
            if (exited) text += ": " + exit_text(status);
        }
        return text + ".";
    }

    void end() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (pid_ <= 0) return;
        // Closing the pipe ends the helper at its next record; the signal ends it at once, unless it is
        // stopped, which the bounded wait and the kill after it see to.
        int status = 0;
        (void)end_helper(pid_, status);
        pid_ = 0;
    }

    pid_t pid_;
    int fd_;
    RecordReader reader_;
    int link_type_ = 0;
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace

std::string own_program_path() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "/usr/bin/tq-manager";
    std::string path(buffer, static_cast<std::size_t>(n));
    // A program whose file an upgrade replaced while it runs still names the path it was started from.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return path;
}

std::string capture_helper_path() {
    std::filesystem::path own = own_program_path();
    if (own.filename() == capture_helper_name) return own.string();
    return (own.parent_path() / ".." / "lib" / "tq-manager" / capture_helper_name)
        .lexically_normal()
        .string();
}

std::string capture_grant_path() {
    std::string helper = capture_helper_path();
    std::error_code ignored;
    return std::filesystem::exists(helper, ignored) ? helper : own_program_path();
}

std::string shell_quoted(const std::string& path) {
    bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '.' || c == '/' || c == '+' || c == '-';
    });
    if (plain) return path;
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

core::Result<std::unique_ptr<FrameSource>, CaptureError> open_device_through_helper(
    const std::string& device, const std::string& helper) {
    auto start_failed = [&](int error) {
        std::string text = "Cannot start the capture helper " + helper + ": " + std::strerror(error);
        // An administrator may have kept the helper to the members of one group.
        if (error == EACCES) text += " (it may be kept to the members of one group)";
        return core::err(classify_capture_error(text));
    };
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return start_failed(errno);
    (void)::fcntl(ends[0], F_SETPIPE_SZ, pipe_bytes);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // Its own messages join the program's; nothing else of the program reaches it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = helper;
    std::string name = device;
    char* argv[] = {program.data(), name.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return start_failed(spawned);
    }
    auto source = std::make_unique<HelperSource>(pid, ends[0]);
    if (auto failure = source->wait_until_open()) return core::err(std::move(*failure));
    return std::unique_ptr<FrameSource>(std::move(source));
}

int helper_process_id(const FrameSource& source) {
    const auto* helper = dynamic_cast<const HelperSource*>(&source);
    return helper ? helper->pid() : 0;
}

}  // namespace tq::capture
