# The Windows cross build's libraries: the prefix that tools/windows-deps.sh builds from Debian's
# sources (static SDL2, libpng, FreeType, HarfBuzz, zstd, fmt, asmjit, xxHash, Dear ImGui, stb, and
# the header-only libraries), searched before mingw-w64's own folder, through CMake and pkg-config
# alike.
set(VX_WINDOWS_DEPS "" CACHE PATH "The prefix of the Windows libraries made by tools/windows-deps.sh")
if(NOT EXISTS "${VX_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "The Windows libraries are missing: run tools/windows-deps.sh and pass the prefix it "
                      "prints as -DVX_WINDOWS_DEPS=<prefix> (tools/test-windows.sh does both)")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${VX_WINDOWS_DEPS}")
# mingw-w64's folder holds zlib's, which FreeType's and libpng's require.
set(ENV{PKG_CONFIG_LIBDIR} "${VX_WINDOWS_DEPS}/lib/pkgconfig:/usr/${VX_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Libraries the program or its tests load carry their C and C++ run-times as the executables do
# (the toolchain's -static), so that no mingw DLLs need lie beside them.
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -static")

# Executables and libraries are linked by lld (see link-with-lld.sh).
set(CMAKE_C_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/link-with-lld.sh")
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/link-with-lld.sh")

# zlib is mingw-w64's static one, linked into each executable like the prefix's libraries.
set(ZLIB_USE_STATIC_LIBS ON)

# The prefix's headers stand where /usr/include does on Linux.
include_directories(SYSTEM "${VX_WINDOWS_DEPS}/include")

# The program and the tests define main themselves; SDL's stands aside. printf and its kin are
# mingw-w64's C99 ones (%zu, %lld, %hhx), which the compiler checks formats against, not the old
# system library's. windows.h defines no min and max macros anywhere: the tests' precompiled
# GoogleTest headers include it, and are used only where it reads the same macros.
add_compile_definitions(SDL_MAIN_HANDLED __USE_MINGW_ANSI_STDIO=1 NOMINMAX)

# SDL is linked statically, into each executable (its package names that library SDL2::SDL2 too);
# found once for the whole build.
find_package(SDL2 REQUIRED CONFIG GLOBAL)

# FreeType is static too, and CMake's FindFreetype names its library alone: the libpng it reads the
# emoji face's bitmaps with, and zlib under that, go with it wherever it is linked.
find_package(PNG REQUIRED GLOBAL)
find_package(Freetype REQUIRED GLOBAL)
set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES PNG::PNG)
