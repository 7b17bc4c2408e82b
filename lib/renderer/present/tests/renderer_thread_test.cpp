#include "zorv/renderer_thread.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sched.h>
#endif

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/thread.h"
#include "platform/utf.h"

// What the system holds for a thread, read back where a debugger or `top` reads it.

namespace Zorv {
namespace {

#if !defined(_WIN32)
std::string readThreadFile(const char* name) {
    std::ifstream file(std::string("/proc/thread-self/") + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Field 19 of the thread's stat line; the name in field 2 may hold spaces, so count from its ')'.
int threadNice() {
    const std::string stat = readThreadFile("stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19; i++) fields >> field;
    return std::stoi(field);
}
#endif

// The thread's name where a debugger or `top` reads it: /proc on Linux, the thread's description on
// Windows.
std::string threadName() {
#if defined(_WIN32)
    return platform::current_thread_name() + "\n";
#else
    return readThreadFile("comm");
#endif
}

template <class Body>
void onFreshThread(Body body) {
    std::thread(body).join();
}

TEST(RendererThread, names_show_in_the_thread_list_as_set) {
    for (const char* name : {"Zorv Present", "Zorv Str\xC3\xB6m"}) {
        std::string seen;
        onFreshThread([&] {
            Thread::setCurrentThreadName(name);
            seen = threadName();
        });
        EXPECT_EQ(seen, std::string(name) + "\n");
    }
}

TEST(RendererThread, a_name_that_is_not_utf8_throws_and_names_nothing) {
    std::string seen;
    onFreshThread([&] {
        Thread::setCurrentThreadName("before");
        EXPECT_THROW(Thread::setCurrentThreadName("Zorv \xC3\x28"), platform::conversion_error);
        seen = threadName();
    });
    EXPECT_EQ(seen, "before\n");
}

TEST(RendererThread, priority_indices_map_to_nice_values_about_the_processs_and_the_lowest_to_the_idle_policy) {
#if defined(_WIN32)
    GTEST_SKIP() << "nice values and scheduling policies are Linux's";
#else
    // As Windows ranks a thread within its process's class, the nice values lie about the one the
    // process runs at (a fresh thread's, under `nice -n 19` as under none), within 19; indices
    // past 5 are normal. Lowering a rank needs no right. Index 0 is idle, which Linux gives its own
    // policy: such a thread runs only when nothing else wants the processor.
    int start = 0;
    onFreshThread([&] { start = threadNice(); });
    struct Case {
        uint32_t index;
        int nice;
        int policy;
    };
    for (const Case& c : {Case{6, start, SCHED_OTHER}, Case{2, std::min(start + 5, 19), SCHED_OTHER},
                          Case{1, std::min(start + 10, 19), SCHED_OTHER}, Case{0, start, SCHED_IDLE},
                          Case{3, start, SCHED_OTHER}}) {
        int result = 0;
        int nice = -100;
        int policy = -1;
        onFreshThread([&] {
            result = Thread::setCurrentThreadPriority(c.index);
            nice = threadNice();
            policy = sched_getscheduler(0);
        });
        EXPECT_NE(result, 0) << c.index;
        EXPECT_EQ(nice, c.nice) << c.index;
        EXPECT_EQ(policy, c.policy) << c.index;
    }
#endif
}

}  // namespace
}  // namespace Zorv
