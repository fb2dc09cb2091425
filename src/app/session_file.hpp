#pragma once
// The fallback of the sign-in token store, "cloud-session.json": one JSON object of entry name to token,
// used when no keyring answers. Linux has no per-user data protection of the system's, so each token is
// sealed (AES-256-GCM, bound to its entry name) under a random per-user key kept beside the file in the
// program's 0700 folder, never inside the file; both files are 0600. A file of plain string members, as
// older files hold them, is read and rewritten sealed at once. A member that cannot be read is kept as it
// is and does not cost the others.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tq/core/result.hpp"

namespace tq::app {

enum class SessionFailure { no_storage_access, no_entry, platform };

struct SessionError {
    SessionFailure kind;
    std::string description;
};

struct SessionPaths {
    /// Absent when the local data folder cannot be resolved.
    std::optional<std::filesystem::path> file;
    std::filesystem::path key() const { return file->parent_path() / "cloud-session.key"; }
    std::filesystem::path temporary() const { return file->parent_path() / "cloud-session.json.tmp"; }
};

/// The paths under $XDG_STATE_HOME/<identifier>.
SessionPaths session_paths(const std::string& identifier);

tq::core::Result<std::string, SessionError> cloud_session_get(const SessionPaths& paths,
                                                              const std::string& entry);
tq::core::Result<void, SessionError> cloud_session_put(const SessionPaths& paths, const std::string& entry,
                                                       const std::string& token);
/// "no entry" when the member is absent (the file is then not rewritten).
tq::core::Result<void, SessionError> cloud_session_remove(const SessionPaths& paths,
                                                          const std::string& entry);

}  // namespace tq::app
