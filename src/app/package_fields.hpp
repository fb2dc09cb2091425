#pragma once
// What a release package says it is: its control file's `Package` and `Version`, read by Debian's own
// dpkg-deb (by absolute path). The updater and the root-side installer both compare them with the release
// before keeping or installing anything.

#include <filesystem>
#include <string>

#include "tq/core/result.hpp"

namespace tq::app {

/// The one package the updater installs.
inline constexpr std::string_view package_name = "tq-manager";

struct PackageFields {
    std::string package, version;
};

tq::core::Result<PackageFields, std::string> read_package_fields(const std::filesystem::path& file);

/// Refuses a file that is not the tq-manager package of exactly `version` (the release's text).
tq::core::Result<void, std::string> check_package_identity(const std::filesystem::path& file,
                                                           const std::string& version);

}  // namespace tq::app
