// tq-update-install PACKAGE SIGNATURE VERSION: the root-side step of an update (see update_installer.hpp).
// Started by pkexec (its polkit action names this file) or, when the program runs as root, directly.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/build_settings.hpp"
#include "app/update_installer.hpp"

int main(int argc, char** argv) {
    // Nothing of the caller's environment, nor a descriptor it left open, reaches this program's children.
    ::clearenv();
    ::close_range(3, ~0U, 0);
    ::umask(022);
    auto request = tq::app::parse_installer_arguments(argc, argv);
    if (!request || ::geteuid() != 0) {
        std::fprintf(stderr, "usage (as root): tq-update-install PACKAGE SIGNATURE VERSION\n");
        return static_cast<int>(tq::app::InstallerExit::usage);
    }
    tq::app::InstallerSettings settings;
    settings.public_key = std::string(tq::app::build_settings::updater_public_key);
    settings.installed =
        tq::app::parse_version(tq::app::build_settings::version).value_or(tq::app::Version{});
    settings.work_root = "/var/cache/tq-manager";
    settings.apt_get = "/usr/bin/apt-get";
    auto result = tq::app::install_release_package(*request, settings);
    std::fprintf(stderr, "tq-update-install: %s\n", result.message.c_str());
    return static_cast<int>(result.code);
}
