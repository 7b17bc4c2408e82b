// A fuzzed zip archive opened, listed and every entry read both whole and streamed: both ways must
// agree, a streamed entry must come in order and never past its declared size, and nothing may be
// read outside the bytes. Input: the archive.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zip/archive.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "zip_archive fuzz: %s\n", what);
    std::abort();
}

// Whole reads are made into buffers of this size at most; larger entries are only streamed.
constexpr std::uint64_t whole_limit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<zip::Archive> archive = zip::Archive::open({data, size});
    if (!archive) {
        return 0;
    }
    for (const zip::Entry& entry : archive->entries()) {
        if (archive->find(entry.name) == nullptr) {
            fail("a listed name is not found");
        }
        std::vector<std::uint8_t> streamed;
        const bool streamed_ok = archive->extract_to(entry, [&](std::uint64_t offset, std::span<const std::uint8_t> piece) {
            if (offset != streamed.size() || piece.empty() ||
                piece.size() > entry.contents.uncompressed_size - streamed.size()) {
                fail("a streamed piece out of order, empty or past the declared size");
            }
            if (streamed.size() < whole_limit) {
                streamed.insert(streamed.end(), piece.begin(), piece.end());
            } else {
                streamed.resize(streamed.size() + piece.size());
            }
            return true;
        });
        if (streamed_ok && streamed.size() != entry.contents.uncompressed_size) {
            fail("a streamed entry read without its declared size");
        }
        if (entry.contents.uncompressed_size > whole_limit) {
            continue;
        }
        std::vector<std::uint8_t> whole(entry.contents.uncompressed_size);
        const bool whole_ok = archive->extract(entry, whole);
        if (whole_ok != streamed_ok || (whole_ok && whole != streamed)) {
            fail("whole and streamed reads disagree");
        }
    }
    return 0;
}
