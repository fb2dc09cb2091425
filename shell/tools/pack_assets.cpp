// Packs the built page into the program: every file of the page build folder is brotli-compressed into one
// blob, and a C++ index names each file's slice of the blob, its plain size, and the script hashes that the
// asset handler adds to a page's content security policy (one per script file, plus each HTML page's inline
// scripts). Run by the build; nothing it writes is committed.
//
//     tq-pack-assets <page build folder> <blob out> <index .cpp out> <namespace>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string sha256_source(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char b64[64];
    int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::string compress(const std::string& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0) size = plain.size() + 1024;
    std::string out(size, '\0');
    // A window no larger than the file: the encoder's tables follow the window, and setting up the default
    // one for each of hundreds of small files cost most of the packing time. The output is the same format.
    int window = BROTLI_MIN_WINDOW_BITS;
    while (window < BROTLI_DEFAULT_WINDOW && (std::size_t{1} << window) < plain.size())
        ++window;
    if (!BrotliEncoderCompress(9, window, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const uint8_t*>(plain.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

/// The text of every inline script element (one without a src attribute), in document order.
std::vector<std::string> inline_scripts(const std::string& html) {
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while ((at = html.find("<script", at)) != std::string::npos) {
        std::size_t tag_end = html.find('>', at);
        if (tag_end == std::string::npos) break;
        std::string tag = html.substr(at, tag_end - at);
        std::size_t close = html.find("</script>", tag_end);
        if (close == std::string::npos) break;
        if (tag.find(" src=") == std::string::npos)
            scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        at = close + 9;
    }
    return scripts;
}

std::string cpp_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

struct Packed {
    std::string path;
    std::size_t offset, size, plain_size;
    std::vector<std::string> page_hashes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: tq-pack-assets <page build folder> <blob out> <index .cpp out> <namespace>\n";
        return 2;
    }
    const fs::path root = argv[1];
    if (!fs::is_regular_file(root / "index.html")) {
        std::cerr << "tq-pack-assets: " << root << " holds no built page (index.html is missing)\n";
        return 1;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::vector<Packed> packed;
    std::vector<std::string> global_hashes;
    std::string blob;
    for (const auto& file : files) {
        std::string path = "/" + fs::relative(file, root).generic_string();
        std::string plain = read_file(file);
        Packed p{path, blob.size(), 0, plain.size(), {}};
        std::string stored = compress(plain);
        p.size = stored.size();
        blob += stored;
        if (file.extension() == ".js") global_hashes.push_back(sha256_source(plain));
        if (file.extension() == ".html") {
            for (const auto& script : inline_scripts(plain))
                p.page_hashes.push_back(sha256_source(script));
        }
        packed.push_back(std::move(p));
    }
    std::sort(packed.begin(), packed.end(), [](const Packed& a, const Packed& b) { return a.path < b.path; });
    std::sort(global_hashes.begin(), global_hashes.end());

    std::ofstream(argv[2], std::ios::binary) << blob;
    std::ostringstream index;
    index << "// Generated by tq-pack-assets from the page build; do not edit.\n"
          << "#include \"tq/shell/asset_table.hpp\"\n\nnamespace " << argv[4] << " {\n\n"
          << "extern const tq::shell::AssetRecord asset_records[];\n"
          << "extern const std::size_t asset_record_count;\n"
          << "extern const std::string_view asset_hashes[];\n"
          << "extern const std::size_t asset_global_hash_count;\n\n"
          << "const std::string_view asset_hashes[] = {\n";
    for (const auto& h : global_hashes)
        index << "    " << cpp_string(h) << ",\n";
    std::size_t next_hash = global_hashes.size();
    std::vector<std::size_t> first_hash;
    for (const auto& p : packed) {
        first_hash.push_back(next_hash);
        for (const auto& h : p.page_hashes)
            index << "    " << cpp_string(h) << ",\n";
        next_hash += p.page_hashes.size();
    }
    index << "    \"\"};\nconst std::size_t asset_global_hash_count = " << global_hashes.size() << ";\n\n"
          << "const tq::shell::AssetRecord asset_records[] = {\n";
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const auto& p = packed[i];
        index << "    {" << cpp_string(p.path) << ", " << p.offset << "u, " << p.size << "u, " << p.plain_size
              << "u, " << first_hash[i] << "u, " << p.page_hashes.size() << "u},\n";
    }
    index << "};\nconst std::size_t asset_record_count = " << packed.size() << ";\n\n}\n";
    std::ofstream(argv[3]) << index.str();
    std::cout << "tq-pack-assets: " << packed.size() << " files, " << global_hashes.size()
              << " script hashes, " << blob.size() << " bytes stored\n";
    return 0;
}
