// The compressed page files enter the image through the assembler's .incbin; the index beside them is
// generated C++ (assets_index.cpp in the build folder).

#include "app/embedded_assets.hpp"

#ifndef TQ_PAGE_BLOB
#error "TQ_PAGE_BLOB must name the packed page file"
#endif

// Places the packed file in read-only data, with its length behind it as an 8-byte value computed
// from the two labels. The push and pop of the section return the assembler to where the compiler
// was.
__asm__(
    ".pushsection .rodata.tq_page_assets, \"a\", @progbits\n"
    ".balign 16\n"
    ".globl tq_page_assets_begin\n"
    "tq_page_assets_begin:\n"
    ".incbin \"" TQ_PAGE_BLOB
    "\"\n"
    "tq_page_assets_end:\n"
    ".balign 8\n"
    ".globl tq_page_assets_size\n"
    "tq_page_assets_size:\n"
    ".quad tq_page_assets_end - tq_page_assets_begin\n"
    ".popsection\n");

extern "C" {
// C linkage keeps these names unmangled, so they match the assembler labels.
extern const char tq_page_assets_begin[];
extern const unsigned long long tq_page_assets_size;
}

namespace tq::app::page_assets {
extern const shell::AssetRecord asset_records[];
extern const std::size_t asset_record_count;
extern const std::string_view asset_hashes[];
extern const std::size_t asset_global_hash_count;
}  // namespace tq::app::page_assets

namespace tq::app {

// The table is built on the first call and shared afterwards; it receives views of the embedded
// data.
const shell::AssetTable& embedded_assets() {
    namespace p = page_assets;
    std::size_t hash_count = 0;
    // The hash list has no count of its own: an empty entry must end it, or the loop would read
    // past the array. Two hashes followed by an empty one give 2.
    while (!p::asset_hashes[hash_count].empty())
        ++hash_count;
    static const shell::AssetTable table(
        std::span<const shell::AssetRecord>(p::asset_records, p::asset_record_count),
        std::string_view(tq_page_assets_begin, static_cast<std::size_t>(tq_page_assets_size)),
        std::span<const std::string_view>(p::asset_hashes, hash_count), p::asset_global_hash_count);
    return table;
}

}  // namespace tq::app
