#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "zorv/dxc_compiler.h"

namespace Zorv {
namespace {

using brell::RenderShaderFormat;

std::string text(const DxcBlob& blob) { return std::string(blob.bytes.begin(), blob.bytes.end()); }

// Sets one of the stand-in compiler's settings while the fixture lives.
class FakeSetting {
public:
    // The name is kept as a pointer, not copied, so it must outlive the setting; the tests pass
    // literals.
    FakeSetting(const char* name, const char* value) : name(name) { SetEnvironmentVariableA(name, value); }
    // A null value removes the variable; it does not bring back an earlier value.
    ~FakeSetting() { SetEnvironmentVariableA(name, nullptr); }

private:
    const char* name;
};

class FailingInstance : public FakeSetting {
public:
    explicit FailingInstance(const char* instance) : FakeSetting("FAKE_DXC_FAIL", instance) {}
};

TEST(DxcCompilerCom, compiles_with_the_arguments_of_the_format_and_no_source_name_defines_or_includes) {
    DxcCompiler compiler;
    ASSERT_TRUE(compiler.available());
    DxcBlob output;
    compiler.compile("float4 main() : SV_Target { return 1; }", L"RasterPS", L"lib_6_3", RenderShaderFormat::DXIL,
                     output);
    EXPECT_EQ(text(output),
              "compiled name='' entry=RasterPS profile=lib_6_3 args=-Qstrip_debug;-Qstrip_reflect; defines=0 "
              "include=no source=float4 main() : SV_Target { return 1; }");
    compiler.compile("v", L"VSMain", L"vs_6_3", RenderShaderFormat::SPIRV, output);
    EXPECT_NE(text(output).find("args=-Qstrip_debug;-spirv;-fvk-use-dx-layout;-fvk-invert-y; "), std::string::npos);
    // A format the compiler cannot write compiles nothing.
    compiler.compile("v", L"VSMain", L"vs_6_3", RenderShaderFormat::UNKNOWN, output);
    // The output still held the vertex shader's text before this call, so being empty shows that
    // it was cleared.
    EXPECT_TRUE(output.empty());
}

TEST(DxcCompilerCom, raises_the_compiler_text_of_a_failed_compile) {
    DxcCompiler compiler;
    DxcBlob output;
    // Old bytes, to show that a compile that throws has still emptied the output.
    output.bytes = {1, 2};
    try {
        compiler.compile("#error here", L"main", L"lib_6_3", RenderShaderFormat::DXIL, output);
        FAIL();
    } catch (const std::runtime_error& error) {
        // Cut at the buffer's first zero byte.
        EXPECT_STREQ(error.what(), "Shader compilation error: source(1,1): #error here");
    }
    EXPECT_TRUE(output.empty());
    try {
        compiler.compile("#silent", L"main", L"lib_6_3", RenderShaderFormat::DXIL, output);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to get shader compiler error");
    }
}

TEST(DxcCompilerCom, links_every_library_under_its_name_in_order) {
    DxcCompiler compiler;
    DxcBlob entry;
    entry.bytes = {'E'};
    DxcBlob raster;
    raster.bytes = {'R', 'S'};
    const DxcBlob* libraries[] = {&entry, &raster};
    const wchar_t* names[] = {L"entry", L"raster"};
    DxcBlob output;
    compiler.link(L"PSMain", L"ps_6_3", libraries, names, 2, output);
    EXPECT_EQ(text(output), "linked entry=PSMain profile=ps_6_3 args=0 entry=E raster=RS");

    // The first library registers and the second is refused for its empty name with E_INVALIDARG,
    // so Link is never reached and the text of the previous link must be gone.
    const wchar_t* unnamed[] = {L"entry", L""};
    testing::internal::CaptureStderr();
    compiler.link(L"PSMain", L"ps_6_3", libraries, unnamed, 2, output);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RegisterLibrary failed with error code 0x80070057.\n");
    EXPECT_TRUE(output.empty());

}

TEST(DxcCompilerCom, tells_the_compilers_version_with_its_commit_where_the_compiler_does) {
    {
        // Each block ends its setting before the next begins; the check after them therefore runs
        // with the variable unset.
        FakeSetting version("FAKE_DXC_VERSION", "1.8+4.2d3b5c");
        EXPECT_EQ(DxcCompiler().version(), "1.8+4.2d3b5c");
    }
    {
        FakeSetting version("FAKE_DXC_VERSION", "1.7");
        EXPECT_EQ(DxcCompiler().version(), "1.7");
    }
    EXPECT_EQ(DxcCompiler().version(), "") << "a compiler that does not say";
    // Declared before the wrapper, whose constructor creates the instance. The capture only keeps
    // the expected message out of the test's output.
    FailingInstance failing("compiler");
    testing::internal::CaptureStderr();
    const DxcCompiler absent;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(absent.version(), "");
}

TEST(DxcCompilerCom, set_up_failures_are_printed_and_leave_no_output) {
    struct Case {
        const char* instance;
        const char* message;
        bool compiles;
    };
    const Case cases[] = {
        {"compiler", "DxcCreateInstance(DxcCompiler) failed with error code 0x8007000E.\n", false},
        {"utils", "DxcCreateInstance(DxcUtils) failed with error code 0x80004005.\n", false},
    };
    for (const Case& c : cases) {
        // Must precede the wrapper: both of these instances are created in its constructor.
        FailingInstance failing(c.instance);
        testing::internal::CaptureStderr();
        DxcCompiler compiler;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.instance;
        EXPECT_FALSE(compiler.available());
        DxcBlob output;
        // A leftover byte, so that an output the wrapper never touched would fail the check.
        output.bytes = {1};
        compiler.compile("v", L"main", L"lib_6_3", RenderShaderFormat::DXIL, output);
        EXPECT_TRUE(output.empty());
    }

    DxcCompiler compiler;
    // Set after the wrapper is built, which is early enough here because the linker is created
    // inside link().
    FailingInstance failing("linker");
    DxcBlob library;
    library.bytes = {'L'};
    const DxcBlob* libraries[] = {&library};
    const wchar_t* names[] = {L"lib"};
    DxcBlob output;
    testing::internal::CaptureStderr();
    compiler.link(L"main", L"ps_6_3", libraries, names, 1, output);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DxcCreateInstance(DxcLinker) failed with error code 0x80070005.\n");
    EXPECT_TRUE(output.empty());
}

}  // namespace
}  // namespace Zorv
