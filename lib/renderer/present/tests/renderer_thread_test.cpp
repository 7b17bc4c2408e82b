#include "zorv/renderer_thread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/utf.h"

// What the system holds for a thread, read back where a debugger or `top` reads it.

namespace Zorv {
namespace {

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

template <class Body>
void onFreshThread(Body body) {
    std::thread(body).join();
}

TEST(RendererThread, names_show_in_the_thread_list_as_set) {
    for (const char* name : {"Zorv Present", "Zorv Str\xC3\xB6m"}) {
        std::string seen;
        onFreshThread([&] {
            Thread::setCurrentThreadName(name);
            seen = readThreadFile("comm");
        });
        EXPECT_EQ(seen, std::string(name) + "\n");
    }
}

TEST(RendererThread, a_name_that_is_not_utf8_throws_and_names_nothing) {
    std::string seen;
    onFreshThread([&] {
        Thread::setCurrentThreadName("before");
        EXPECT_THROW(Thread::setCurrentThreadName("Zorv \xC3\x28"), platform::conversion_error);
        seen = readThreadFile("comm");
    });
    EXPECT_EQ(seen, "before\n");
}

TEST(RendererThread, priority_indices_map_to_nice_values) {
    // Lowering a rank needs no right; indices past 5 are normal.
    struct Case {
        uint32_t index;
        int nice;
    };
    for (const Case& c : {Case{6, 0}, Case{2, 5}, Case{1, 10}, Case{0, 19}, Case{3, 0}}) {
        int result = 0;
        int nice = -100;
        onFreshThread([&] {
            result = Thread::setCurrentThreadPriority(c.index);
            nice = threadNice();
        });
        EXPECT_NE(result, 0) << c.index;
        EXPECT_EQ(nice, c.nice) << c.index;
    }
}

}  // namespace
}  // namespace Zorv
