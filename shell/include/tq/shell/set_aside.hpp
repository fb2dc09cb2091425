#pragma once
// Setting a damaged file aside: a file of the data folder that cannot be read is renamed
// "NAME.corrupt-YYYYMMDDTHHMMSSZ" (UTC; "-2", "-3" ... appended while that name is taken) before anything is
// saved under its name, so the user's data is never written over. The log keeps what was set aside since
// the program started, for the page to tell the user once. The log is thread-safe.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/result.hpp"

namespace tq::shell {

struct SetAsideFile {
    /// The new name of the damaged file ("settings.json.corrupt-20261217T021500Z").
    std::string file;
    /// The name it had ("settings.json").
    std::string original;
};

class SetAsideLog {
  public:
    void record(SetAsideFile file);
    /// Everything recorded, in the order it was set aside.
    std::vector<SetAsideFile> files() const;

  private:
    mutable std::mutex mutex_;
    std::vector<SetAsideFile> files_;
};

/// The program's one log, shared by the store files and the local store.
SetAsideLog& program_set_aside_log();

/// ".corrupt-YYYYMMDDTHHMMSSZ" for the UTC second of `now`.
std::string corrupt_suffix(std::chrono::system_clock::time_point now);

/// Renames `file` to the first free name NAME.corrupt-TIME, NAME.corrupt-TIME-2, ... -100 beside it, never
/// replacing an existing file, and records it in `log`. Each of `companions` (suffixes such as "-wal") names
/// a sibling file (NAME + suffix) that moves with it, to the new name + suffix, when it exists. The result
/// is the new file name; the error is "PATH: E" with the system's text.
tq::core::Result<std::string, std::string> set_aside(const std::filesystem::path& file,
                                                     std::chrono::system_clock::time_point now,
                                                     SetAsideLog& log,
                                                     const std::vector<std::string>& companions = {});

}  // namespace tq::shell
