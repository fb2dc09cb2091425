/*
 * Tests how the asset table finds and decodes files, how the CSP header is put together and which
 * MIME types are given. Fixture compresses a few small files into one blob and describes each by a
 * record with offset, sizes and range of hashes, then builds the table from these. Each table test
 * makes its own Fixture and asks for files, routes or hashes.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tq/shell/asset_table.hpp"
#include "tq/shell/csp.hpp"

namespace {

using tq::shell::AssetRecord;
using tq::shell::AssetTable;

// `size` goes in as the room in the buffer and comes back as the length written, so the string is
// cut to it afterwards.
std::string brotli(std::string_view plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                          reinterpret_cast<const uint8_t*>(plain.data()), &size,
                          reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// A small page build: the page with two inline scripts, a script, a style sheet, a nested page and a file
// whose stored stream is damaged.
struct Fixture {
    std::string blob;
    std::vector<AssetRecord> records;
    // The first two are shared by the pages; the last two belong to /index.html, whose entry below
    // has first 2 and count 2.
    std::vector<std::string_view> hashes{"'sha256-AAA'", "'sha256-BBB'", "'sha256-page1'", "'sha256-page2'"};
    std::vector<std::string> paths;
    AssetTable table;

    Fixture() {
        struct File {
            std::string path, plain;
            std::uint32_t first, count;
            bool damage = false;
        };
        std::vector<File> files = {
            {"/_app/start.js", std::string(10000, 'x'), 0, 0},
            {"/_app/style.css", "body{}", 0, 0},
            {"/broken.js", "boom", 0, 0, true},
            {"/index.html", "<html>page</html>", 2, 2},
            {"/overlay/index.html", "<html>overlay</html>", 0, 0},
        };
        // With the room reserved, adding a path does not move the earlier ones, so a record that
        // refers to its path's text stays valid.
        paths.reserve(files.size());
        for (auto& f : files) {
            std::string stored = brotli(f.plain);
            // The record then promises 4 plain bytes, the length of "boom", for 10 stored bytes
            // that are no Brotli stream.
            if (f.damage) stored = "not brotli";
            paths.push_back(f.path);
            // The offset is the blob's size before this file is added: the first file starts at 0,
            // the second where the first one's stored bytes end.
            records.push_back({paths.back(), static_cast<std::uint32_t>(blob.size()),
                               static_cast<std::uint32_t>(stored.size()),
                               static_cast<std::uint32_t>(f.plain.size()), f.first, f.count});
            blob += stored;
        }
        // The 2 is the number of hashes at the front of the list that go with every page.
        table = AssetTable(records, blob, hashes, 2);
    }
};

// The 10000 equal characters are stored far smaller, so getting them back whole shows real
// decoding. A damaged file gives nullopt just as a missing one does, with no partial content.
TEST(AssetTable, DecodesFilesAndRefusesDamagedOrMissingOnes) {
    Fixture f;
    EXPECT_EQ(f.table.get_asset("/_app/start.js"), std::string(10000, 'x'));
    EXPECT_EQ(f.table.get_asset("/broken.js"), std::nullopt);
    EXPECT_EQ(f.table.get_asset("/nothing.js"), std::nullopt);
}

// A missing path whose last part has no extension counts as a route and gets the main page, while
// a missing .js or .webp is not found, so a script request is not answered with HTML. "/overlay"
// has a page of its own, which goes before the main one.
TEST(AssetTable, ResolvesRoutesToThePageButNotMissingFiles) {
    Fixture f;
    struct Case {
        const char* request;
        const char* served;  // nullptr: not found
    } cases[] = {
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/overlay", "/overlay/index.html"},
        {"/overlay/", "/overlay/index.html"},
        {"/settings", "/index.html"},
        {"/fr/live/meter", "/index.html"},
        {"/_app/missing.js", nullptr},
        {"/images/missing.webp", nullptr},
        {"/_app/style.css", "/_app/style.css"},
    };
    for (const auto& c : cases) {
        const AssetRecord* r = f.table.resolve(c.request);
        if (!c.served) {
            EXPECT_EQ(r, nullptr) << c.request;
        } else {
            // ASSERT and not EXPECT, since the next line would follow a null pointer.
            ASSERT_NE(r, nullptr) << c.request;
            EXPECT_EQ(r->path, c.served) << c.request;
        }
    }
}

// "/fr/settings" is no file, so answer->path has to name the page really served: the hashes are
// looked up by it. The shared ones come first, then the page's own.
TEST(AssetTable, RouteAnswersCarryThePagesOwnHashes) {
    Fixture f;
    auto answer = f.table.serve("/fr/settings");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->mime, "text/html");
    auto hashes = f.table.csp_hashes(answer->path);
    EXPECT_EQ(hashes, (std::vector<std::string_view>{"'sha256-AAA'", "'sha256-BBB'", "'sha256-page1'",
                                                     "'sha256-page2'"}));
    // This page has a count of 0, so only the two shared hashes are left.
    EXPECT_EQ(f.table.csp_hashes("/overlay/index.html").size(), 2u);
}

// The last list names directives that must stay as configured. For style-src that matters because
// browsers ignore 'unsafe-inline' once a hash stands beside it.
TEST(Csp, AddsHashesToScriptSrcAndLeavesStyleSrcAsConfigured) {
    tq::shell::CspPolicy policy{{{"default-src", "'self'"},
                                 {"script-src", "'self'"},
                                 {"style-src", "'self' 'unsafe-inline'"},
                                 {"object-src", "'none'"}},
                                {"style-src"}};
    EXPECT_EQ(
        tq::shell::build_csp_header(policy, {"'sha256-A'", "'sha256-B'"}),
        "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; style-src 'self' 'unsafe-inline'; "
        "object-src 'none'");
    // With script-src listed too, no directive is left to take the hash, so it must not appear
    // anywhere in the header.
    policy.dangerous_disable_modification.push_back("script-src");
    EXPECT_EQ(tq::shell::build_csp_header(policy, {"'sha256-A'"}).find("sha256"), std::string::npos);
}

// A name without an extension, such as "/_headers", gets the general binary type.
TEST(MimeType, ByExtension) {
    EXPECT_EQ(tq::shell::mime_type("/a/b.js"), "text/javascript");
    EXPECT_EQ(tq::shell::mime_type("/font.woff2"), "font/woff2");
    EXPECT_EQ(tq::shell::mime_type("/_headers"), "application/octet-stream");
}

}  // namespace
