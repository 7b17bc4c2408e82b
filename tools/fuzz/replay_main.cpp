// Runs a fuzz target once over each file it is given, without libFuzzer: the sanitizer build holds
// the targets' libraries already, so replaying the committed corpora there costs no build of its
// own (tools/fuzz.sh --corpus). As with libFuzzer's -close_fd_mask=2, what the readers log on
// standard error is dropped, and the sanitizers report on the standard error the run started with.

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    const int report_fd = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (report_fd < 0 || null_fd < 0 || dup2(null_fd, STDERR_FILENO) < 0) {
        std::perror("replay: standard error");
        return 1;
    }
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(report_fd)));
    FILE* report = fdopen(report_fd, "w");

    for (int i = 1; i < argc; ++i) {
        std::ifstream file{argv[i], std::ios::binary};
        if (!file) {
            std::fprintf(report, "replay: cannot read %s: %s\n", argv[i], std::strerror(errno));
            return 1;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>{file}, {}};
        // An allocation of exactly the input's size, so that a read past its end is reported.
        const auto input = std::make_unique<std::uint8_t[]>(bytes.size());
        std::memcpy(input.get(), bytes.data(), bytes.size());
        LLVMFuzzerTestOneInput(input.get(), bytes.size());
    }
    // Some targets send standard output to /dev/null (their readers print there).
    std::fprintf(report, "%d inputs\n", argc - 1);
    return 0;
}
