#pragma once
// Installs a downloaded release package: the bytes go to a private temporary file, and the package's own
// root-side installer (`tq-update-install`, started through pkexec when the program does not run as root,
// so that the desktop asks for the password) checks and installs it. Nothing of the user's environment
// reaches it; its exit code and output become the outcome and the user's report.

#include <string>
#include <string_view>
#include <vector>

namespace tq::app {

struct InstallOutcome {
    enum class Kind { installed, cancelled, failed };
    Kind kind = Kind::failed;
    /// Why it was not installed; empty when it was.
    std::string error;
    /// The installer's output (its last 64 KiB).
    std::string output;
};

/// The one path the program starts the installer by; its polkit action names the same file.
inline constexpr std::string_view package_installer = "/usr/lib/tq-manager/tq-update-install";

/// The command that runs the installer, before its arguments: the installer itself as root, otherwise
/// the same through /usr/bin/pkexec.
std::vector<std::string> system_installer(bool as_root);

/// What the package to install is: its bytes, the name its file goes by, its signature and its version.
struct PackageToInstall {
    std::string_view bytes;
    std::string file_name, signature, version;
};

/// Writes the package to a new private temporary folder, runs `installer` with the file's path, the
/// signature and the version added, waits for it and removes the file again.
InstallOutcome install_package(const PackageToInstall& package, const std::vector<std::string>& installer);

}  // namespace tq::app
