#pragma once
// The root-side step of an update, as the program `tq-update-install` runs it (through pkexec): it trusts
// nothing of its caller but three arguments. The package is copied out of the user's reach, its signature
// checked there against the key built into the installer, its name and version compared with the release,
// and only then handed to apt-get; the copy is removed again.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "app/version.hpp"

namespace tq::app {

/// The installer's exit codes; the program's updater turns them into its messages. pkexec's own 126
/// (dismissed) and 127 (not authorised) are left free.
enum class InstallerExit : int {
    installed = 0,
    usage = 2,
    unreadable = 3,
    bad_signature = 4,
    not_the_release = 5,
    not_newer = 6,
    apt_failed = 7,
    no_private_folder = 8,
};

/// What the installer is built with, never what its caller says.
struct InstallerSettings {
    std::string public_key;
    /// The version of the package this installer came with: the one installed.
    Version installed;
    /// A folder that only root may write; the package is copied into a new folder inside it.
    std::filesystem::path work_root;
    /// Absolute.
    std::string apt_get;
    std::size_t max_package_bytes = 256u << 20;
};

/// The caller's three arguments: the package file, its signature (the signature file's text or base64)
/// and the release's version.
struct InstallRequest {
    std::string package, signature, version;
};

/// Exactly three arguments after the program's name; nothing otherwise.
std::optional<InstallRequest> parse_installer_arguments(int argc, const char* const* argv);

struct InstallerResult {
    InstallerExit code = InstallerExit::usage;
    /// One line on what happened, for the installer's error output.
    std::string message;
};

InstallerResult install_release_package(const InstallRequest& request, const InstallerSettings& settings);

}  // namespace tq::app
