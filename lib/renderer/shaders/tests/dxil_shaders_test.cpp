/*
 * Checks when DxilShaders compiles a program and when it takes the code from its cache file. The
 * fake compiler counts its calls and writes its current mark into the code, so a test can change
 * the mark between two builds and see from the code which build produced it. Each test works in a
 * temporary directory of its own, and builds within a test share state only through the cache path
 * they are given.
 */
#include "zorv/dxil_shaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

// Direct3D 12's shaders compiled at start, with a compiler of the test's own whose code spells out
// what it compiled and when, and the cache file that spares the next start the compiles.

namespace Zorv {
namespace {

namespace fs = std::filesystem;

class CountingCompiler {
public:
    // Each program's code: its name and the compiler's current mark.
    DxilShaders::Compile compile() {
        // The function holds a pointer to this object, which must outlive the builds using it, and
        // reads mark at the time of the call. A returned text is the error message; an empty one
        // means success.
        return [this](const HlslProgram& program, std::vector<uint8_t>& dxil) -> std::string {
            // Counted before the check for broken programs, so failed attempts are included in the
            // totals.
            calls++;
            if (program.text.find("broken") != std::string::npos) return "line 1: broken";
            const std::string code = program.name + "@" + mark;
            dxil.assign(code.begin(), code.end());
            return {};
        };
    }
    // Atomic so that calls may arrive from several threads. mark has no such protection and may
    // change only between builds.
    std::atomic<int> calls{0};
    std::string mark = "first";
};

// Names run from p0 to p(count - 1), and each text differs by its number, so no two programs are
// alike.
std::vector<HlslProgram> programs(size_t count) {
    std::vector<HlslProgram> list;
    for (size_t i = 0; i < count; i++) {
        list.push_back(hlslProgram("p" + std::to_string(i), "float4 f" + std::to_string(i) + ";", "PSMain", "ps_6_0"));
    }
    return list;
}

// Copies the bytes into a string for comparison; a name without code gives an empty string.
std::string codeOf(const DxilShaders& shaders, std::string_view name) {
    const std::span<const uint8_t> code = shaders.code(name);
    return std::string(code.begin(), code.end());
}

TEST(DxilShaders, the_first_start_compiles_every_program_and_the_next_reads_them_back_from_the_cache) {
    testsupport::TempDir dir;
    const fs::path cache = dir / "zorv-dxil-cache.bin";
    const std::vector<HlslProgram> list = programs(40);
    CountingCompiler compiler;
    DxilShaders first;
    ASSERT_TRUE(first.build(list, compiler.compile(), "1.8+5.abc", cache, 4));
    EXPECT_EQ(compiler.calls.load(), 40);
    EXPECT_EQ(first.compiledCount(), 40u);
    EXPECT_EQ(first.cachedCount(), 0u);
    EXPECT_EQ(codeOf(first, "p7"), "p7@first");
    EXPECT_TRUE(fs::exists(cache));
    // No file with the .new suffix may be left beside the cache after a successful build.
    EXPECT_FALSE(fs::exists(dir / "zorv-dxil-cache.bin.new"));

    compiler.mark = "second";
    DxilShaders second;
    ASSERT_TRUE(second.build(list, compiler.compile(), "1.8+5.abc", cache, 4));
    EXPECT_EQ(compiler.calls.load(), 40) << "nothing compiled again";
    EXPECT_EQ(second.cachedCount(), 40u);
    // The mark is already "second", so code marked "first" can only have come from the file.
    EXPECT_EQ(codeOf(second, "p7"), "p7@first");
    EXPECT_EQ(codeOf(second, "p39"), "p39@first");
    // The 40 programs end at p39, so this name is unknown and yields no code.
    EXPECT_TRUE(second.code("p40").empty());
}

TEST(DxilShaders, a_changed_program_compiles_alone_and_another_compiler_compiles_everything) {
    testsupport::TempDir dir;
    const fs::path cache = dir / "cache.bin";
    std::vector<HlslProgram> list = programs(3);
    CountingCompiler compiler;
    ASSERT_TRUE(DxilShaders().build(list, compiler.compile(), "1.7", cache, 2));

    // The name stays p1, so the change has to be noticed from the text. Three calls from the first
    // build and one for the edit make 4.
    list[1].text += " // edited";
    compiler.mark = "edited";
    DxilShaders edited;
    ASSERT_TRUE(edited.build(list, compiler.compile(), "1.7", cache, 2));
    EXPECT_EQ(compiler.calls.load(), 4);
    EXPECT_EQ(codeOf(edited, "p0"), "p0@first");
    EXPECT_EQ(codeOf(edited, "p1"), "p1@edited");

    compiler.mark = "newer";
    DxilShaders newer;
    // The programs are unchanged and only the version string differs, yet the three compile again
    // and bring the total to 7.
    ASSERT_TRUE(newer.build(list, compiler.compile(), "1.8", cache, 2));
    EXPECT_EQ(compiler.calls.load(), 7);
    EXPECT_EQ(codeOf(newer, "p0"), "p0@newer");
    EXPECT_EQ(newer.cachedCount(), 0u);
}

TEST(DxilShaders, a_damaged_cache_file_is_ignored_with_a_line_and_replaced) {
    testsupport::TempDir dir;
    const fs::path cache = dir / "cache.bin";
    const std::vector<HlslProgram> list = programs(2);
    CountingCompiler compiler;
    ASSERT_TRUE(DxilShaders().build(list, compiler.compile(), "1.8", cache, 1));
    // Cuts the file to at most keep bytes and, if asked, flips one bit in the middle. The
    // temporary stream closes at the end of its statement, so the next build sees the finished
    // file.
    const auto damage = [&](size_t keep, bool flip) {
        std::string bytes = testsupport::read_file(cache);
        bytes.resize(std::min(bytes.size(), keep));
        if (flip) bytes[bytes.size() / 2] ^= 0x20;
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Case {
        const char* name;
        size_t keep;
        bool flip;
        const char* line;
    };
    const Case cases[] = {
        {"flipped", 1u << 20, true, "damaged"},
        {"cut short", 30, false, "damaged"},
        {"not a cache", 3, false, "not a cache file"},
    };
    for (const Case& c : cases) {
        // Each round damages a good file, because the build in the round before replaced the
        // damaged one.
        damage(c.keep, c.flip);
        const int before = compiler.calls.load();
        testing::internal::CaptureStderr();
        DxilShaders again;
        ASSERT_TRUE(again.build(list, compiler.compile(), "1.8", cache, 1)) << c.name;
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("[zorv] ignoring the D3D12 shader cache "), std::string::npos) << c.name << errors;
        EXPECT_NE(errors.find(c.line), std::string::npos) << c.name << errors;
        // The mark has not changed, so recompiled code looks the same as cached code; the two
        // extra calls are what prove the compile.
        EXPECT_EQ(compiler.calls.load(), before + 2) << c.name;
        EXPECT_EQ(codeOf(again, "p1"), "p1@first") << c.name;
    }
    // The last build wrote a good file again.
    testing::internal::CaptureStderr();
    // An empty stderr and two cached programs show that the file written after the last damage is
    // valid.
    DxilShaders read;
    ASSERT_TRUE(read.build(list, compiler.compile(), "1.8", cache, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read.cachedCount(), 2u);
}

TEST(DxilShaders, a_program_that_does_not_compile_fails_the_build_and_says_which_and_why) {
    testsupport::TempDir dir;
    std::vector<HlslProgram> list = programs(3);
    // Puts the failing program last, after two that compile.
    list[2] = hlslProgram("changesDetectCS", "broken", "CSMain", "cs_6_0");
    CountingCompiler compiler;
    testing::internal::CaptureStderr();
    DxilShaders shaders;
    EXPECT_FALSE(shaders.build(list, compiler.compile(), "1.8", dir / "cache.bin", 3));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Compiling the D3D12 shader changesDetectCS failed: line 1: broken\n");
    EXPECT_TRUE(shaders.code("changesDetectCS").empty());

    // What compiled is kept for the next start, which compiles only the failure again.
    testing::internal::CaptureStderr();
    // The build fails again because the program is still broken. The first build made 3 calls and
    // this one makes 1, which gives the 4 expected below.
    EXPECT_FALSE(DxilShaders().build(list, compiler.compile(), "1.8", dir / "cache.bin", 3));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(compiler.calls.load(), 4);
}

TEST(DxilShaders, a_compiler_without_a_version_uses_no_cache_file) {
    testsupport::TempDir dir;
    const std::vector<HlslProgram> list = programs(2);
    CountingCompiler compiler;
    // Both builds get the same path, yet each compiles its two programs, and no file appears
    // there.
    ASSERT_TRUE(DxilShaders().build(list, compiler.compile(), "", dir / "cache.bin", 2));
    ASSERT_TRUE(DxilShaders().build(list, compiler.compile(), "", dir / "cache.bin", 2));
    EXPECT_EQ(compiler.calls.load(), 4);
    EXPECT_FALSE(fs::exists(dir / "cache.bin"));
}

}  // namespace
}  // namespace Zorv
