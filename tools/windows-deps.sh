#!/usr/bin/env bash
# Builds the libraries of the Windows cross build that Debian ships for Linux only, from Debian's own
# source packages (apt-get source, which checks them against the signed archive), with the project's
# mingw-w64 toolchain, as static libraries in a private prefix. Prints the prefix on standard output;
# what it fetches and builds goes to standard error.
#
#   tools/windows-deps.sh
#
# The prefix lies in a cache outside the clone (VX_WINDOWS_DEPS_CACHE, else
# ${XDG_CACHE_HOME:-~/.cache}/velorix-windows-deps), in a folder named after the versions of the
# sources built (an older one where the newest cannot be fetched), of the toolchain and of the build
# recipe below: a second run with the same versions builds nothing. Bump recipe when a change to this script changes what it builds; other edits keep the cache.
# Header-only libraries whose headers are the same for every system come from Debian's -dev packages.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

say() { echo "windows-deps: $*" >&2; }
fail() { say "$*"; exit 1; }

# The version of how this script builds the libraries (flags, options, the files it installs).
recipe=5
# Debian source packages built here.
sources=(libsdl2 libpng1.6 freetype harfbuzz libzstd fmtlib asmjit xxhash imgui libstb)
# Debian -dev packages whose headers serve both systems as they are.
header_packages=(nlohmann-json3-dev libconcurrentqueue-dev libvulkan-dev spirv-headers)
# Debian's Windows libraries that the libraries here are built against.
mingw_packages=(libz-mingw-w64-dev)

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"
  elif command -v sudo >/dev/null; then sudo "$@"
  else fail "need root or sudo to run: $*"
  fi
}

# apt-get source needs a deb-src entry for the installed suite. Where none is configured, one is added
# beside the existing deb entries, with the same mirrors and keys.
ensure_deb_src() {
  apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:' && return 0
  local list=/etc/apt/sources.list.d/velorix-deb-src.sources
  say "no deb-src entry: adding $list"
  if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
    sed -n '/^Types:/,$p' /etc/apt/sources.list.d/*.sources |
      awk '/^Types:/ { deb = ($0 ~ /(^|[ \t])deb([ \t]|$)/) } deb' |
      sed 's/^Types:.*/Types: deb-src/' | as_root tee "$list" >/dev/null
  fi
  if [[ ! -s $list && -f /etc/apt/sources.list ]]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      as_root tee /etc/apt/sources.list.d/velorix-deb-src.list >/dev/null
    as_root rm -f "$list"
  fi
  as_root apt-get update -qq
  apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:' ||
    fail "no Debian source packages can be found even with a deb-src entry: check the apt sources"
}

# A source package's versions known to apt, newest first.
source_versions() {
  local all=() v i j
  mapfile -t all < <(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  for ((i = 0; i < ${#all[@]}; i++)); do
    for ((j = i + 1; j < ${#all[@]}; j++)); do
      if dpkg --compare-versions "${all[j]}" gt "${all[i]}"; then
        v=${all[i]}; all[i]=${all[j]}; all[j]=$v
      fi
    done
  done
  printf '%s\n' "${all[@]}"
}

ensure_deb_src
command -v dpkg-source >/dev/null || fail "dpkg-source is missing: install dpkg-dev (tools/install-deps.sh does)"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null) ||
  fail "x86_64-w64-mingw32-g++-posix is missing: install g++-mingw-w64-x86-64-posix"

declare -A versions
base_text="recipe $recipe toolchain $(sha256sum "$toolchain" | cut -c1-16) gcc $compiler_version"
for pkg in "${header_packages[@]}" "${mingw_packages[@]}"; do
  v=$(dpkg-query -W -f='${Version}' "$pkg" 2>/dev/null) || fail "$pkg is missing: run tools/install-deps.sh"
  base_text+=" $pkg=$v"
done
newest_text=$base_text
for pkg in "${sources[@]}"; do
  list=$(source_versions "$pkg")
  [[ -n $list ]] || fail "apt knows no source package '$pkg': check the deb-src entries and run apt-get update"
  versions[$pkg]=$list
  newest_text+=" $pkg=$(head -n1 <<<"$list")"
done
# A cache folder is named after the versions built in it: those apt lists as newest, unless a source
# could be had only in an older version (known once the sources are fetched).
key_of() { sha256sum <<<"$1" | cut -c1-16; }
cache=${VX_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velorix-windows-deps}
reuse_if_built() {
  if [[ -f $cache/$1/prefix/.complete ]]; then
    say "reusing $cache/$1"
    echo "$cache/$1/prefix"
    exit 0
  fi
}

mkdir -p "$cache"
reuse_if_built "$(key_of "$newest_text")"
# One build at a time: two runs that could fetch only the same older versions would build the same
# folder.
exec 9>"$cache/build.lock"
flock 9
reuse_if_built "$(key_of "$newest_text")"

work=$(mktemp -d "$cache/partial.XXXXXX")
mkdir -p "$work/src" "$work/build"
prefix_in_work=$work/prefix
jobs=${VX_JOBS:-$(nproc)}
log=$work/log.txt
trap 'rm -rf "$work"' EXIT

# Fetches a source package: the newest version apt lists, else an older one (a mirror may lag behind
# the index for a security update). Sets the package's folder in `source_dirs` and its version in
# `built_versions`.
declare -A source_dirs built_versions
fetch() {
  local pkg=$1 version
  local tried=()
  for version in ${versions[$pkg]}; do
    tried+=("$version")
    if (cd "$work/src" && apt-get source -qq "$pkg=$version") >>"$log" 2>&1; then
      say "fetched $pkg $version"
      local dir
      dir=$(find "$work/src" -maxdepth 1 -type d -name "$pkg-*" | head -n1)
      [[ -n $dir ]] || fail "apt-get source $pkg=$version unpacked nothing"
      source_dirs[$pkg]=$dir
      built_versions[$pkg]=$version
      return 0
    fi
    say "could not fetch $pkg $version; apt said: $(grep -E '^(E|W):' "$log" | tail -n1)"
  done
  fail "the source of $pkg cannot be had (tried ${tried[*]}); see $log"
}
built_text=$base_text
for pkg in "${sources[@]}"; do
  fetch "$pkg"
  built_text+=" $pkg=${built_versions[$pkg]}"
done
key=$(key_of "$built_text")
reuse_if_built "$key"
final=$cache/$key
prefix=$final/prefix
say "building into $final (log: $cache/$key.log)"

# Configures, builds and installs one CMake project into the prefix.
cmake_build() {
  local name=$1 source=$2; shift 2
  local start=$SECONDS
  cmake -S "$source" -B "$work/build/$name" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix_in_work" \
    -DCMAKE_FIND_ROOT_PATH="$prefix_in_work" -DBUILD_SHARED_LIBS=OFF "$@" >>"$log" 2>&1 ||
    fail "configuring $name failed; see $log"
  cmake --build "$work/build/$name" -j "$jobs" >>"$log" 2>&1 || fail "building $name failed; see $log"
  cmake --install "$work/build/$name" >>"$log" 2>&1 || fail "installing $name failed; see $log"
  say "built $name in $((SECONDS - start)) s"
}

cxx=x86_64-w64-mingw32-g++-posix
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar

# Compiles a few sources into one static library of the prefix.
plain_build() {
  local name=$1 lib=$2; shift 2
  local start=$SECONDS objects=() src obj
  mkdir -p "$work/build/$name" "$prefix_in_work/lib"
  for src in "$@"; do
    obj=$work/build/$name/$(basename "$src").o
    case $src in
      *.c) "$cc" -O2 -c "$src" -o "$obj" "${plain_flags[@]}" ;;
      *) "$cxx" -O2 -std=c++17 -c "$src" -o "$obj" "${plain_flags[@]}" ;;
    esac >>"$log" 2>&1 || fail "compiling $src for $name failed; see $log"
    objects+=("$obj")
  done
  "$ar" rcs "$prefix_in_work/lib/$lib" "${objects[@]}"
  say "built $name in $((SECONDS - start)) s"
}

# A pkg-config file of the prefix, with the prefix written in when the cache is final.
pc_file() {
  local name=$1 description=$2 version=$3 cflags=$4 libs=$5
  mkdir -p "$prefix_in_work/lib/pkgconfig"
  cat >"$prefix_in_work/lib/pkgconfig/$name.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $description
Version: $version
Cflags: $cflags
Libs: $libs
EOF
}

zstd=${source_dirs[libzstd]}
cmake_build zstd "$zstd/build/cmake" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
  -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF -DZSTD_MULTITHREAD_SUPPORT=ON

xxhash=${source_dirs[xxhash]}
cmake_build xxhash "$xxhash/cmake_unofficial" -DXXHASH_BUILD_XXHSUM=OFF

fmt=${source_dirs[fmtlib]}
cmake_build fmt "$fmt" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON

asmjit=${source_dirs[asmjit]}
# The translator emits x86-64 through the assembler alone: no other architecture, no builder or
# compiler (and their register allocator).
cmake_build asmjit "$asmjit" -DASMJIT_STATIC=ON -DASMJIT_TEST=OFF -DASMJIT_NO_FOREIGN=ON \
  -DASMJIT_NO_BUILDER=ON -DASMJIT_NO_COMPILER=ON

# libpng, for FreeType: the library alone, on mingw-w64's static zlib (libz-mingw-w64-dev), which
# the program links too.
png=${source_dirs[libpng1.6]}
cmake_build png "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
  -DZLIB_USE_STATIC_LIBS=ON

# FreeType reads the TrueType and OpenType fonts the UI ships, the emoji face's PNG bitmaps among
# them: no compressed font files, so no bzip2 or Brotli, and no zlib of its own. Without a zlib it
# would compile its own copy into the gzip module, whose symbols clash with the program's zlib: the
# module is built without it. HarfBuzz is built on it.
freetype=${source_dirs[freetype]}
sed -i 's|^#define FT_CONFIG_OPTION_USE_ZLIB$|/* #undef FT_CONFIG_OPTION_USE_ZLIB */|' \
  "$freetype/include/freetype/config/ftoption.h"
grep -q '^#define FT_CONFIG_OPTION_USE_ZLIB' "$freetype/include/freetype/config/ftoption.h" &&
  fail "cannot turn off FreeType's gzip support in $freetype"
cmake_build freetype "$freetype" -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_REQUIRE_PNG=TRUE \
  -DZLIB_USE_STATIC_LIBS=ON -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE

harfbuzz=${source_dirs[harfbuzz]}
cmake_build harfbuzz "$harfbuzz" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF \
  -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF

# SDL's own Windows drivers (Win32 video with Vulkan surfaces, WASAPI and DirectSound audio, XInput,
# DirectInput and raw input for controllers); the program defines main itself. The program draws
# with Vulkan only: no SDL renderer, no OpenGL.
sdl=${source_dirs[libsdl2]}
cmake_build sdl2 "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON \
  -DSDL_VULKAN=ON -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF

# Dear ImGui and stb have no build of their own upstream (Debian adds a Makefile for Linux):
# the core sources are compiled as Debian's libraries are, and installed with their headers, the
# back ends' sources and pkg-config files of the same names.
stb=${source_dirs[libstb]}
mkdir -p "$prefix_in_work/include/stb" "$work/build/stb"
cp "$stb"/*.h "$prefix_in_work/include/stb/"
cat >"$work/build/stb/stb_image_impl.c" <<'EOF'
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include "stb_image_resize.h"
#define STB_RECT_PACK_IMPLEMENTATION
#include "stb_rect_pack.h"
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"
EOF
plain_flags=(-I"$stb" -fwrapv)
plain_build stb libstb.a "$work/build/stb/stb_image_impl.c"
pc_file stb "single-file image libraries" "$(sed -n 's/^Version: //p' "$stb/../"libstb_*.dsc | head -n1)" \
  "-I\${includedir}/stb" "-L\${libdir} -lstb"

imgui=${source_dirs[imgui]}
mkdir -p "$prefix_in_work/include/imgui/backends" "$prefix_in_work/share/imgui/backends"
cp "$imgui"/*.h "$imgui/misc/cpp/imgui_stdlib.h" "$prefix_in_work/include/imgui/"
cp "$imgui"/backends/*.h "$prefix_in_work/include/imgui/backends/"
cp "$imgui"/backends/*.cpp "$prefix_in_work/share/imgui/backends/"
plain_flags=(-I"$imgui" -I"$prefix_in_work/include/stb")
plain_build imgui libimgui.a "$imgui/imgui.cpp" "$imgui/imgui_draw.cpp" "$imgui/imgui_tables.cpp" \
  "$imgui/imgui_widgets.cpp" "$imgui/imgui_demo.cpp" "$imgui/misc/cpp/imgui_stdlib.cpp"
pc_file imgui "Dear ImGui" "$(sed -n 's/^Version: //p' "$imgui/../"imgui_*.dsc | head -n1)" \
  "-I\${includedir}/imgui" "-L\${libdir} -limgui"

# Header-only libraries, as Debian installs them.
mkdir -p "$prefix_in_work/include" "$prefix_in_work/share/cmake"
cp -r /usr/include/nlohmann /usr/include/concurrentqueue /usr/include/vulkan /usr/include/vk_video /usr/include/spirv \
  "$prefix_in_work/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix_in_work/share/cmake/"
# The Vulkan loader's import library, for CMake's FindVulkan (the program opens vulkan-1.dll at run
# time and links none of it): the loader's core commands, read from the headers.
{
  echo "LIBRARY vulkan-1.dll"
  echo "EXPORTS"
  sed -n 's/^VKAPI_ATTR [^(]* VKAPI_CALL \(vk[A-Za-z0-9]*\)(.*/\1/p' /usr/include/vulkan/vulkan_core.h |
    grep -v -E '(KHR|EXT|NV|AMD|INTEL|NVX|GOOGLE|QCOM|HUAWEI|VALVE|ARM|FUCHSIA|QNX|SEC|MSFT|LUNARG)$' | sort -u
} >"$work/build/vulkan-1.def"
x86_64-w64-mingw32-dlltool -d "$work/build/vulkan-1.def" -l "$prefix_in_work/lib/libvulkan-1.a"
say "copied the headers of ${header_packages[*]}"

# The pkg-config and CMake files name the prefix they were installed to; the cache folder is final
# only now.
grep -rl --null "$prefix_in_work" "$prefix_in_work/lib" "$prefix_in_work/share" 2>/dev/null |
  xargs -0 -r sed -i "s|$prefix_in_work|$prefix|g"
rm -rf "$work/src" "$work/build"
mv "$log" "$cache/$key.log"
rm -rf "$final"
mv "$work" "$final"
trap - EXIT
touch "$prefix/.complete"
say "done: $prefix"
echo "$prefix"
