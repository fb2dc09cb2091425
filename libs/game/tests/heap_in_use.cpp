#include "heap_in_use.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC names a sanitizer build with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TQ_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TQ_SANITIZER_HEAP 1
#endif
#endif

#if defined(TQ_SANITIZER_HEAP)
// The sanitizer runtime's count of the bytes its allocator hands out (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
#include <malloc.h>
#else
namespace {

std::atomic<std::size_t> in_use{0};
// Each block carries its size in front, at the alignment the default operator new gives.
constexpr std::size_t header = alignof(std::max_align_t);

void* counted_new(std::size_t size) noexcept {
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    in_use.fetch_add(size, std::memory_order_relaxed);
    return block + header;
}

void counted_delete(void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - header;
    in_use.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

void* counted_new_or_throw(std::size_t size) {
    void* p = counted_new(size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// The test program's own allocation functions: every operator new and delete of the program comes here.
void* operator new(std::size_t size) {
    return counted_new_or_throw(size);
}
void* operator new[](std::size_t size) {
    return counted_new_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_new(size);
}
void operator delete(void* p) noexcept {
    counted_delete(p);
}
void operator delete[](void* p) noexcept {
    counted_delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    counted_delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    counted_delete(p);
}
#endif

namespace tq::game {

std::size_t heap_in_use() {
#if defined(TQ_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    std::size_t used = 0;
    _HEAPINFO block{};
    while (_heapwalk(&block) == _HEAPOK)
        if (block._useflag == _USEDENTRY) used += block._size;
    return used;
#else
    return in_use.load(std::memory_order_relaxed);
#endif
}

}  // namespace tq::game
