// The files the server carries are the page sources byte for byte.

#include "tq/overlay/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tq::overlay {
namespace {

// A file that can't be opened reads as an empty string, which the test rejects before comparing.
std::string read_source(const std::string& name) {
    std::ifstream in(std::string(TQ_OVERLAY_WEB_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(OverlayFiles, AreThePageSourcesByteForByte) {
    const struct {
        const char* route;
        const char* source;
    } expected[] = {
        {"/overlay", "index.html"},
        {"/overlay/", "index.html"},
        {"/overlay/overlay.js", "overlay.js"},
        {"/overlay/fonts/geist-latin.woff2", "fonts/geist-latin.woff2"},
        {"/overlay/fonts/geist-mono-latin.woff2", "fonts/geist-mono-latin.woff2"},
    };
    // Equal counts, with each listed route found below, mean that a file added to the server
    // without a row here fails the test.
    ASSERT_EQ(overlay_files().size(), std::size(expected));
    for (const auto& e : expected) {
        const OverlayFile* file = find_overlay_file(e.route);
        ASSERT_NE(file, nullptr) << e.route;
        const std::string source = read_source(e.source);
        ASSERT_FALSE(source.empty()) << e.source;
        // A plain comparison keeps the font bytes out of the failure message.
        EXPECT_TRUE(file->bytes == source) << e.route;
    }
    // Lookup goes by route, not by source name, so index.html can't be reached under its own name.
    EXPECT_EQ(find_overlay_file("/events"), nullptr);
    EXPECT_EQ(find_overlay_file("/overlay/index.html"), nullptr);
}

}  // namespace
}  // namespace tq::overlay
