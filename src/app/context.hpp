#pragma once
// The program's built-in configuration: identity, the one window, the content security policy, the
// permission set with its URL scopes, and the settings of the shell's components. Nothing is read from a
// file at run time; the outside addresses are build settings (build-settings.example.json).

#include <string>
#include <vector>

#include "app/version.hpp"
#include "tq/shell/shell.hpp"

namespace tq::app {

struct PackageInfo {
    std::string name = "Tolvane Manager";
    Version version;
    std::string authors = "Qorvelan";
    std::string description = "Tolvane Manager \u2014 Tolvane Online profitability assistant";
    std::string package_name = "tq-manager";
};

struct UpdaterSettings {
    std::string feed;            ///< the release feed "latest.json"; empty: no update check
    std::string public_key;      ///< base64 of the signing tool's public key file
    std::string feed_signature;  ///< where the feed's own signature is published; empty: not checked
    std::string install_mode = "passive";
};

struct CrashReportSettings {
    std::string host;  ///< empty: reports are never sent
    std::string key;
};

struct Context {
    std::string product_name = "Tolvane Manager";
    std::string executable = "tq-manager";
    std::string identifier = "com.qorvelan.tqmanager";
    Version version{1, 0, 0};
    PackageInfo package;
    shell::WindowConfig window;
    shell::CspPolicy csp;
    shell::PermissionSet permissions;
    /// The scopes that decide which refused navigations may open in the browser (the opener's).
    std::vector<int> opener_scopes;
    std::vector<std::string> deep_link_schemes{"tqmanager"};
    std::vector<std::string> bundle_icons;
    UpdaterSettings updater;
    CrashReportSettings crash_reports;
    std::string dev_server;
    const shell::AssetTable* assets = nullptr;
};

/// Lays out the built-in configuration around the embedded asset table.
Context build_app_context(const shell::AssetTable* assets);

/// The thirty commands of the program, in the permission set's order.
const std::vector<std::string>& own_command_names();

}  // namespace tq::app
