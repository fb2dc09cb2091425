/*
 * Names a fresh thread through name_this_thread and reads the name back from pthread, to pin down
 * how long names are cut.
 */
#include "tq/core/thread_name.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

namespace tq::core {
namespace {

std::string name_seen_after(std::string_view given) {
    std::string seen;
    // A thread of its own takes the name, so the test runner's thread keeps the one it has. The
    // join comes before the return, so seen is fully written by then.
    std::thread([&] {
        name_this_thread(given);
        char buffer[64] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen = buffer;
    }).join();
    return seen;
}

TEST(ThreadName, TheSystemShowsTheNameCutToFifteenBytesAtAWholeCharacter) {
    struct Case {
        const char* given;
        const char* seen;
    };
    const Case cases[] = {
        {"capture", "capture"},
        {"fifteen-bytes-x", "fifteen-bytes-x"},
        {"tq-worker-with-a-long-name", "tq-worker-with-"},
        // "é" is two bytes, the 15th and 16th: the cut keeps neither.
        {"fourteen-bytes\xC3\xA9", "fourteen-bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_seen_after(c.given), c.seen) << c.given;
}

}  // namespace
}  // namespace tq::core
