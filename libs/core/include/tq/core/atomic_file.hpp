#pragma once
// Replacing a file so that no failure leaves it half-written: the bytes go to a temporary file beside the
// target (created exclusively, after removing a leftover one), are flushed to stable storage, and the
// temporary file is renamed over the target (on Windows moved over it, replacing it). On any failure the
// temporary file is removed and the target is as it was.

#include <filesystem>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"

namespace tq::core {

struct AtomicWriteOptions {
    /// The temporary file; empty: the target's name + ".tmp".
    std::filesystem::path temporary;
    /// Permission bits of a new file, less the process's umask: what the program keeps is the user's alone.
    /// Windows has none: there a new file takes its folder's access rules.
    unsigned mode = 0600;
    /// Flush the bytes to the storage device before the rename; off where losing the last write to a power
    /// cut is acceptable and the flush would cost more than it keeps.
    bool sync = true;
    /// `mode` exactly as given, whatever the process's umask (a file the user saves takes the user's own).
    bool exact_mode = false;
};

/// Writes `bytes` to `target` atomically. Writes of one target in this process take turns, so they never
/// share the temporary file. The error is the system's text of the step that failed.
Result<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                const AtomicWriteOptions& options = {});

/// Renames `from` to `to` only while no file has the name `to`: 0, or the system's error number (EEXIST when
/// the name is taken). Filesystems without the no-replace rename get a hard link and an unlink, which refuse
/// a taken name just as well.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tq::core
