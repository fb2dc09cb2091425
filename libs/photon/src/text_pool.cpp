/*
 * Interns strings so that equal texts share one allocation, dropping unused ones when the pool
 * reaches a size threshold.
 */
#include "tq/photon/text_pool.hpp"

#include <algorithm>

namespace tq::photon {

SharedText TextPool::share(std::string_view text) {
    if (auto it = texts_.find(text); it != texts_.end()) return *it;
    if (texts_.size() >= sweep_at_) {
        std::erase_if(texts_, [](const SharedText& held) { return held.use_count() == 1; });
        // With 100 survivors the next sweep waits for 200 entries, which keeps sweeps rare.
        sweep_at_ = std::max<std::size_t>(64, 2 * texts_.size());
    }
    return *texts_.insert(std::make_shared<const std::string>(text)).first;
}

}  // namespace tq::photon
