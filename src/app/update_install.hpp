#pragma once
// Installs a downloaded release package with Debian's tools: the bytes go to a private temporary file,
// `apt-get install` installs it (through pkexec when the program does not run as root, so that the
// desktop asks for the password), and the installer's output is kept for the user's report.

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

/// The command that installs a package file, before the file's path: "apt-get install -y" as root,
/// otherwise the same through pkexec.
std::vector<std::string> system_installer(bool as_root);

/// Writes `package` to `file_name` in a new private temporary folder, runs `installer` with that file's
/// path added, waits for it and removes the file again. An installer that exits with 126 (pkexec: the
/// password request was dismissed) counts as cancelled.
InstallOutcome install_package(std::string_view package, const std::string& file_name,
                               const std::vector<std::string>& installer);

}  // namespace tq::app
