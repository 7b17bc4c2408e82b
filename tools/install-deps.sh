#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the program and its tests need.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  # toolchain; clang with its runtimes builds the fuzz targets (libFuzzer)
  g++ cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  lld  # the linker of every build
  # test frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libsdl2-dev libx11-dev libfreetype-dev libharfbuzz-dev zlib1g-dev libimgui-dev libstb-dev
  nlohmann-json3-dev libconcurrentqueue-dev libxxhash-dev libzstd-dev libfmt-dev
  librsvg2-dev libgtk-3-dev
  libasmjit-dev  # the mod code translator's x86-64 assembler
  binutils-mips-linux-gnu  # assembles and disassembles MIPS test code for the translator's tests
  # The build copies the UI's text faces into its assets: fonts-inter-variable's variable Inter, which
  # the documents name "Inter Variable", and fonts-noto-color-emoji's emoji face. The tests also load
  # the static Inter faces (fonts-inter) and DejaVu Sans (fonts-dejavu-core).
  fonts-inter fonts-inter-variable fonts-dejavu-core
  fonts-noto-color-emoji
  fontforge python3-fontforge  # compiles the project's prompt font at build time
  # Vulkan: loader, headers, software driver, validation, shader tools
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers glslang-tools spirv-tools
  spirv-headers  # the SPIR-V grammar and opcode tables of the shader specialiser
  # windows and desktop integration under test
  xvfb xdg-utils xdotool
  xfonts-base  # the core fonts SDL's error box draws with on X11; without them it shows nothing
  x11-utils  # xwininfo: the window tests find SDL's error box, which has no class to search by
  openbox tint2 wmctrl  # a window manager with a panel, and its close, for the tests of a desktop
  # the Windows cross build (tools/test-windows.sh): mingw-w64 with posix threads, the newer Direct3D 12
  # headers, GoogleTest's sources, and Wine to run its tests
  g++-mingw-w64-x86-64-posix directx-headers-dev googletest wine64
  libz-mingw-w64-dev  # zlib for Windows; the other libraries are built from source by tools/windows-deps.sh
  dpkg-dev  # apt-get source unpacks with dpkg-source
  librsvg2-bin  # rsvg-convert draws the UI's icons for the Windows build
)

missing=()
for p in "${packages[@]}"; do
  if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]]; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
