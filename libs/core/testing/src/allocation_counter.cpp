/*
 * Replaces the global operator new and delete with forms built on malloc and free that keep three
 * atomic counters: calls made, bytes held and the peak of bytes held. The replaced forms of new go
 * through counted_allocation and those of delete through counted_release; the query functions only
 * load a counter.
 */
#include "tq/core/testing/allocation_counter.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// The size the allocator gave a block (at least the size asked for).
std::size_t block_size(void* p) noexcept {
#if defined(_WIN32)
    return _msize(p);
#else
    return malloc_usable_size(p);
#endif
}

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* counted_allocation(std::size_t size) {
    // Counted before malloc runs, so a request that fails with bad_alloc counts too.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the next line would take for a failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    const std::size_t size_held = block_size(p);
    std::size_t now = live.fetch_add(size_held, std::memory_order_relaxed) + size_held;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen. With now at 300 and seen at 200, another thread storing 350
    // ends the loop, and the higher peak stays.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p;
}

void counted_release(void* p) noexcept {
    if (!p) return;
    // The size must be read before free, while the block is still valid.
    live.fetch_sub(block_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

std::size_t tq::core::testing::allocation_count() noexcept {
    return allocations.load(std::memory_order_relaxed);
}

std::size_t tq::core::testing::live_bytes() noexcept {
    return live.load(std::memory_order_relaxed);
}

std::size_t tq::core::testing::peak_bytes() noexcept {
    return peak.load(std::memory_order_relaxed);
}

void tq::core::testing::reset_peak_bytes() noexcept {
    peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// GCC takes the malloc inside the replaced operator new for a mismatch with the free inside the replaced
// delete; the pair is matched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    return counted_allocation(size);
}
void* operator new[](std::size_t size) {
    return counted_allocation(size);
}
void operator delete(void* p) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_release(p);
}
