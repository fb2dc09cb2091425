#pragma once
// The page's files, embedded in the program as brotli streams, with the script hashes that go into the
// content security policy of each HTML answer. The records are sorted by path; lookups are a binary search
// with no allocation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tq::shell {

/// One embedded file: its absolute path ("/index.html"), its slice of the blob, its plain size and its run
/// of inline-script hashes in the hash list.
struct AssetRecord {
    std::string_view path;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t plain_size;
    std::uint32_t first_page_hash;
    std::uint32_t page_hash_count;
};

/// An answer of the asset handler: the file that was served, its bytes, its MIME type.
struct AssetAnswer {
    std::string_view path;
    std::string bytes;
    std::string_view mime;
};

class AssetTable {
  public:
    /// `records` sorted by path; `hashes` holds the `global_hash_count` script hashes first, then the pages'
    /// own runs. All views must outlive the table (they point into the program's read-only data).
    AssetTable(std::span<const AssetRecord> records, std::string_view blob,
               std::span<const std::string_view> hashes, std::size_t global_hash_count)
        : records_(records), blob_(blob), hashes_(hashes), global_hash_count_(global_hash_count) {}
    AssetTable() = default;

    const AssetRecord* find(std::string_view path) const noexcept;
    std::size_t size() const noexcept { return records_.size(); }

    /// The plain bytes of a file, or nothing when the path is absent or its stream does not decode.
    std::optional<std::string> get_asset(std::string_view path) const;

    /// The global script hashes followed by the page's own inline-script hashes.
    std::vector<std::string_view> csp_hashes(std::string_view path) const;

    /// The file that answers a request path: the exact path, then with ".html", then with "/index.html";
    /// an address whose last segment has no file extension (a page route) falls back to "/index.html".
    /// A missing script, style sheet or image is not found.
    const AssetRecord* resolve(std::string_view request_path) const;

    /// Resolves and decodes; nothing when not found.
    std::optional<AssetAnswer> serve(std::string_view request_path) const;

  private:
    std::span<const AssetRecord> records_;
    std::string_view blob_;
    std::span<const std::string_view> hashes_;
    std::size_t global_hash_count_ = 0;
};

/// The MIME type of a path by its extension; "application/octet-stream" for unknown ones.
std::string_view mime_type(std::string_view path) noexcept;

}  // namespace tq::shell
