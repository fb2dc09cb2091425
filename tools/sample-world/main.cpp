// tq-sample-world: writes the invented world's embedded documents into a folder.
//
//     tq-sample-world [--size sample|full] [--seed N] --out DIR
//
// The same size and seed always give the same bytes. Each file is written beside its target and then
// renamed over it, so an interrupted run never leaves a half-written document behind.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "native_writer.hpp"
#include "world.hpp"

namespace {

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

int usage() {
    std::cerr << "usage: tq-sample-world [--size sample|full] [--seed N] --out DIR\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tq::sample_world;
    std::string_view size_name = "sample";
    std::uint64_t seed = 1;
    std::filesystem::path out_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string_view value = argv[++i];
        if (arg == "--size") {
            size_name = value;
        } else if (arg == "--seed") {
            char* end = nullptr;
            seed = std::strtoull(argv[i], &end, 10);
            if (value.empty() || *end != '\0') return usage();
        } else if (arg == "--out") {
            out_dir = value;
        } else {
            return usage();
        }
    }
    if (out_dir.empty() || (size_name != "sample" && size_name != "full")) return usage();

    const World world = build_world(size_name == "full" ? full_size() : sample_size(), seed);
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    const std::pair<const char*, std::string> files[] = {
        {"ids.json", write_ids(world)},
        {"catalog.json", write_catalog(world)},
        {"zone-deaths.json", write_zone_deaths(world)},
        {"consumables.json", write_consumables(world)},
    };
    for (const auto& [name, bytes] : files) {
        if (!write_file(out_dir / name, bytes)) {
            std::cerr << "tq-sample-world: cannot write " << (out_dir / name).string() << "\n";
            return 1;
        }
    }
    return 0;
}
