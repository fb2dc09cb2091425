/*
 * Runs one program to its end and reports its exit status and, on request, the tail of its output.
 * run_child spawns the child, drains the pipe until it closes and only then waits, so a child with
 * much output cannot block on a full pipe. describe_end puts the result into words.
 */
#include "app/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tq::app {

namespace {

constexpr std::size_t max_output = 64u << 10;

// The pointers borrow from texts, which must outlive them. The closing null marks the end of the
// list for posix_spawn.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (const auto& t : texts)
        out.push_back(const_cast<char*>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> clean_environment() {
    return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
}

ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      bool collect_output) {
    ChildResult result;
    // The empty check comes first because front() needs an element. A relative path is refused
    // without spawning.
    if (argv.empty() || !argv.front().starts_with('/')) {
        result.spawn_error = ENOENT;
        return result;
    }
    int pipe_fds[2] = {-1, -1};
    if (collect_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.spawn_error = errno;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (collect_output) {
        // The copies made by dup2 stay open across exec, while the pipe's own descriptors close.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    }
    auto args = pointers(argv);
    auto env = pointers(environment);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the path is never looked up on a PATH.
    int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, read would never report the end of the output.
    if (collect_output) ::close(pipe_fds[1]);
    if (spawned != 0) {
        if (collect_output) ::close(pipe_fds[0]);
        result.spawn_error = spawned;
        return result;
    }
    if (collect_output) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            result.output.append(buffer, static_cast<std::size_t>(n));
            // Trimming waits until 128 KiB is exceeded and then keeps the last 64 KiB, so bytes
            // are not shifted on every read.
            if (result.output.size() > 2 * max_output)
                result.output.erase(0, result.output.size() - max_output);
        }
        ::close(pipe_fds[0]);
        if (result.output.size() > max_output) result.output.erase(0, result.output.size() - max_output);
    }
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

std::string describe_end(const ChildResult& result) {
    if (result.spawn_error != 0) return std::string("could not start: ") + std::strerror(result.spawn_error);
    if (WIFSIGNALED(result.status)) return "signal " + std::to_string(WTERMSIG(result.status));
    return "exit code " + std::to_string(WEXITSTATUS(result.status));
}

}  // namespace tq::app
