#pragma once
// What the updater downloads, read and checked: the release feed ("latest.json"), with the minisign
// check of its signatures. Pure functions, apart from the program so that a fuzz target can drive them alone.

#include <string>
#include <string_view>

#include "app/minisign.hpp"
#include "app/version.hpp"
#include "tq/core/result.hpp"

namespace tq::app {

struct Release {
    Version version;
    std::string notes, pub_date, url, signature;
};

/// Reads "latest.json"; the release for `platform`, or an error text.
tq::core::Result<Release, std::string> parse_release_feed(std::string_view text, const std::string& platform);

}  // namespace tq::app
