/*
 * Looks up files packed into one blob of Brotli-compressed bytes and turns a page request into the
 * file that answers it. A request goes through serve, which lets resolve choose a record, has
 * get_asset unpack it and takes the content type from the path of the record found, not from the
 * path asked for. Exact lookups all rest on find, so the records must be sorted by path. The
 * script hashes for a page are read from the same records but are asked for separately.
 */
#include "tq/shell/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tq::shell {

const AssetRecord* AssetTable::find(std::string_view path) const noexcept {
    // The binary search needs the records in ascending order of path, compared as string_view
    // compares. An unsorted table would miss entries that are there.
    auto it = std::lower_bound(records_.begin(), records_.end(), path,
                               [](const AssetRecord& r, std::string_view p) { return r.path < p; });
    return it != records_.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> AssetTable::get_asset(std::string_view path) const {
    const AssetRecord* record = find(path);
    // The offset is widened before the sum, so the range check is done in size_t. An unknown path
    // and a record reaching past the blob both give nothing.
    if (!record || std::size_t{record->offset} + record->size > blob_.size()) return std::nullopt;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    out.reserve(record->plain_size);
    const auto* next_in = reinterpret_cast<const uint8_t*>(blob_.data() + record->offset);
    std::size_t avail_in = record->size;
    std::array<uint8_t, 4096> window{};
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each turn empties one window into out: 10000 plain bytes come as 4096, 4096 and 1808. The
    // whole input is given at once, so a cut stream ends the loop asking for more input and is
    // refused below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t* next_out = window.data();
        std::size_t avail_out = window.size();
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(window.data()), window.size() - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    // Bytes left over after a complete stream mean the record's size does not fit its data, so
    // that is refused too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    return out;
}

// The first global_hash_count_ hashes go to every page, followed by the page's own run. With 2
// global hashes, first_page_hash 5 and page_hash_count 3, the result is entries 0, 1, 5, 6 and 7.
// The path is looked up exactly, so pass the path of a resolved record; "/" is not turned into
// "/index.html" here.
std::vector<std::string_view> AssetTable::csp_hashes(std::string_view path) const {
    std::vector<std::string_view> out(hashes_.begin(),
                                      hashes_.begin() + static_cast<std::ptrdiff_t>(global_hash_count_));
    if (const AssetRecord* record = find(path)) {
        auto first = hashes_.begin() + record->first_page_hash;
        out.insert(out.end(), first, first + record->page_hash_count);
    }
    return out;
}

namespace {

bool last_segment_has_extension(std::string_view path) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the last
    // segment. In "/v1.2/guide" only "guide" counts, which has no extension.
    std::string_view last = path.substr(path.rfind('/') + 1);
    return last.find('.') != std::string_view::npos;
}

}  // namespace

// The first hit wins: "/guide" tries "/guide", "/guide.html", "/guide/index.html" and then
// "/index.html", so the page can route paths of its own. A missing "/app.js" gives null instead,
// since HTML in place of a script would only hide the miss.
const AssetRecord* AssetTable::resolve(std::string_view request_path) const {
    std::string path(request_path.empty() ? "/" : request_path);
    if (path.front() != '/') path.insert(path.begin(), '/');
    if (const AssetRecord* r = find(path)) return r;
    if (const AssetRecord* r = find(path + ".html")) return r;
    std::string dir = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    if (const AssetRecord* r = find(dir + "/index.html")) return r;
    if (last_segment_has_extension(path)) return nullptr;
    return find("/index.html");
}

std::optional<AssetAnswer> AssetTable::serve(std::string_view request_path) const {
    const AssetRecord* record = resolve(request_path);
    if (!record) return std::nullopt;
    auto bytes = get_asset(record->path);
    if (!bytes) return std::nullopt;
    return AssetAnswer{record->path, std::move(*bytes), mime_type(record->path)};
}

std::string_view mime_type(std::string_view path) noexcept {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},        {".js", "text/javascript"},
        {".mjs", "text/javascript"},   {".css", "text/css"},
        {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},         {".webp", "image/webp"},
        {".avif", "image/avif"},       {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
        {".woff", "font/woff"},        {".txt", "text/plain"},
        {".wasm", "application/wasm"}, {".webmanifest", "application/manifest+json"},
    };
    // The dot is part of each suffix, so ".js" matches neither "a.mjs" nor "a.json" and the order
    // of the table does not matter. The comparison is case-sensitive: "A.PNG" falls through to the
    // general type.
    for (const auto& [ext, type] : types) {
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace tq::shell
