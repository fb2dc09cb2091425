#pragma once
// Replacing a file so that no failure leaves it half-written: the bytes go to a temporary file beside the
// target (created exclusively, after removing a leftover one), are flushed to stable storage, and the
// temporary file is renamed over the target.

#include <filesystem>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"

namespace tq::core {

struct AtomicWriteOptions {
    /// The temporary file; empty: the target's name + ".tmp".
    std::filesystem::path temporary;
    /// Permission bits of a new file (0600 for files holding secrets).
    unsigned mode = 0644;
};

/// Writes `bytes` to `target` atomically. The error is the system's text of the step that failed.
Result<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                const AtomicWriteOptions& options = {});

}  // namespace tq::core
