#pragma once
// The fallback of the sign-in token store, "cloud-session.json": one JSON object of entry name to token,
// used when no keyring answers. Linux has no per-user data protection of the system's, so each token is
// sealed (AES-256-GCM, bound to its entry name) under a key derived (HKDF-SHA-256) from this machine's id
// and the user's id with a random salt kept beside the sealed bytes: no key lies in the user's folders, so a
// copy of them (a backup, a synced home) unseals nothing elsewhere. That stops a copied folder, not another
// program of the same user on the same machine. The file is 0600 in a 0700 folder.
// Older forms are read once and rewritten sealed at once: plain string members, and tokens sealed under the
// random key an earlier version kept beside the file as "cloud-session.key" (removed once rewritten). A
// file that cannot be read whole (not JSON, a member of another form, a token that does not unseal here) is
// set aside as "cloud-session.json.corrupt-TIME" before anything is written; the tokens it held read as
// absent, so the page asks to sign in again, and the readable ones are kept.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
    /// Where the machine's id is read, the first one that holds one.
    std::vector<std::filesystem::path> machine_id_files{"/etc/machine-id", "/var/lib/dbus/machine-id"};
    /// The key of files sealed by earlier versions, read only to reseal them.
    std::filesystem::path old_key() const { return file->parent_path() / "cloud-session.key"; }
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
