#pragma once
// Folders that hold what only the user may read (tokens, keys, kept data): made 0700 whatever the umask,
// and closed again where an earlier version left them open to other accounts.

#include <filesystem>
#include <string>

#include "tq/core/result.hpp"

namespace tq::core {

/// Creates `folder` with its missing parents, each new one 0700. Every folder from `folder` up to `top`
/// (`folder` itself or a folder above it; empty: none) that belongs to the user and is open to others loses
/// its group and other rights; the owner's own rights stay as they are, so a folder the user made read-only
/// stays read-only. Folders above `top` are the user's own business and are never changed.
/// "Cannot create PATH: E" with the folder that failed.
Result<void, std::string> create_private_folder(const std::filesystem::path& folder,
                                                const std::filesystem::path& top = {});

}  // namespace tq::core
