#include "tq/core/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace tq::core {

void name_this_thread(std::string_view name) {
    constexpr std::size_t max_bytes = 15;
    std::size_t length = name.size();
    if (length > max_bytes) {
        length = max_bytes;
        // Back off over continuation bytes so the cut never splits a character.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    const std::string kept(name.substr(0, length));
    pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace tq::core
