// tq-sample-world: writes the invented world's embedded documents into a folder.
//
//     tq-sample-world [--size sample|full] [--seed N] [--out DIR] [--page-out DIR] [--map-assets DIR]
//
// --out writes the native documents, --page-out the page's game-data tables, --map-assets the world map's
// tiles and minimaps (the map-tile folder of the asset host); at least one is needed.
// The same size and seed always give the same bytes. Each file is written beside its target and then
// renamed over it, so an interrupted run never leaves a half-written document behind.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "map_images.hpp"
#include "native_writer.hpp"
#include "page_writer.hpp"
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
    std::cerr << "usage: tq-sample-world [--size sample|full] [--seed N] [--out DIR] [--page-out DIR] "
                 "[--map-assets DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tq::sample_world;
    std::string_view size_name = "sample";
    std::uint64_t seed = 1;
    std::filesystem::path out_dir;
    std::filesystem::path page_dir;
    std::filesystem::path assets_dir;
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
        } else if (arg == "--page-out") {
            page_dir = value;
        } else if (arg == "--map-assets") {
            assets_dir = value;
        } else {
            return usage();
        }
    }
    if ((out_dir.empty() && page_dir.empty() && assets_dir.empty()) ||
        (size_name != "sample" && size_name != "full"))
        return usage();

    const World world = build_world(size_name == "full" ? full_size() : sample_size(), seed);
    std::vector<std::pair<std::string, std::string>> files;
    if (!out_dir.empty()) {
        files = {
            {(out_dir / "ids.json").string(), write_ids(world)},
            {(out_dir / "catalog.json").string(), write_catalog(world)},
            {(out_dir / "zone-deaths.json").string(), write_zone_deaths(world)},
            {(out_dir / "consumables.json").string(), write_consumables(world)},
        };
    }
    if (!page_dir.empty()) {
        for (auto& [name, bytes] : write_page_tables(world))
            files.emplace_back((page_dir / name).string(), std::move(bytes));
    }
    if (!assets_dir.empty()) {
        for (auto& [name, bytes] : draw_map_images(build_world_map(world)))
            files.emplace_back((assets_dir / name).string(), std::move(bytes));
    }
    for (const auto& [path, bytes] : files) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    for (const auto& [path, bytes] : files) {
        if (!write_file(path, bytes)) {
            std::cerr << "tq-sample-world: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
