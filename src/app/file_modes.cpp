#include "app/file_modes.hpp"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>

namespace tq::app {

namespace {

// Unknown until the program sets its own.
std::atomic<int> started_umask{-1};

// Read from the process's status, since asking the system call for it means setting it.
int present_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) return static_cast<int>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

}  // namespace

void make_created_files_private() {
    started_umask.store(static_cast<int>(::umask(077)));
}

unsigned user_file_mode() {
    int mask = started_umask.load();
    if (mask < 0) mask = present_umask();
    return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace tq::app
