#!/usr/bin/env bash
# The Windows cross build and its tests: installs what is missing, builds the Windows libraries once
# per machine and version (tools/windows-deps.sh), configures with the mingw-w64 toolchain into
# build-windows/, builds, and runs the tests under wine64 in a private WINEPREFIX in a
# temporary folder: those that need an X display on one private display, the others without one.
#
#   tools/test-windows.sh [--build-dir DIR]
#
# VX_JOBS sets how many compilers and tests run at once (default: one per processor).
# Prints how long each phase took; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-windows
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2; shift ;;
    *) echo "usage: tools/test-windows.sh [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

werror=OFF
[[ ${CI:-} == true ]] && werror=ON
jobs=${VX_JOBS:-$(nproc)}

phase() {
  local name=$1; shift
  local start=$SECONDS
  "$@"
  echo "[time] windows $name: $((SECONDS - start)) s"
}

libraries() {
  windows_deps=$(tools/windows-deps.sh)
}

configure() {
  mkdir -p "$build_dir"
  local cache=$build_dir/CMakeCache.txt
  # A folder configured with the same prefix and settings is left to the build, which configures
  # again when a CMake file changes: each configuration has every test executable listed again
  # under Wine, which takes minutes.
  if [[ -f $build_dir/build.ninja ]] && grep -qxF "VX_WINDOWS_DEPS:PATH=$windows_deps" "$cache" &&
     grep -qxF "VX_WERROR:BOOL=$werror" "$cache"; then
    return 0
  fi
  # A new prefix (new library versions) starts the configuration afresh: the old one's paths stay in
  # the cache otherwise.
  local fresh=()
  if [[ -f $cache ]] && ! grep -qxF "VX_WINDOWS_DEPS:PATH=$windows_deps" "$cache"; then
    fresh=(--fresh)
  fi
  cmake "${fresh[@]}" -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_WERROR="$werror" \
    -DVX_WINDOWS_DEPS="$windows_deps" \
    --toolchain cmake/toolchains/mingw-w64-x86_64.cmake >"$build_dir/configure.log" 2>&1 \
    || { cat "$build_dir/configure.log"; return 1; }
}

wine_prefix=
cleanup() {
  if [[ -n $wine_prefix ]]; then
    WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$wine_prefix"
  fi
}
trap cleanup EXIT

# One prefix for the whole run: making one takes seconds, each test then starts in a fraction of one.
# wineboot's exit status alone does not tell whether the prefix works (without 32-bit Wine some of
# what it starts cannot load), so a prefix counts as made when a program then runs in it. One that
# does not is made afresh, up to three times, showing what Wine printed.
prepare_wine() {
  local attempt log
  for attempt in 1 2 3; do
    wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/vx-wine-XXXXXX")
    export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    log=$wine_prefix.log
    # Wine's loader messages go to the log, for the case where a program does not start.
    if WINEDEBUG=err+all,warn+module tests/support/run-with-display.sh bash -c '
         tests/support/run-with-wine.sh wineboot.exe --init
         status=$?
         /usr/lib/wine/wineserver -w
         [[ $status -eq 0 ]] || echo "wineboot exited with $status"
         tests/support/run-with-wine.sh cmd.exe /c exit 0
       ' >"$log" 2>&1; then
      grep -h "^wineboot exited" "$log" || true
      rm -f "$log"
      return 0
    fi
    echo "windows: making a Wine prefix failed (attempt $attempt); Wine printed:" >&2
    grep -E "^wine|err:|not found|status" "$log" | tail -n 40 >&2
    WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$wine_prefix" "$log"
    wine_prefix=
  done
  return 1
}

# One run of CTest over the tests it is given, with a wineserver that stays up between them (-p),
# so that each test does not start one again. The services that the first program starts inherit
# its output; a first program of no output keeps them off the tests' pipes, which CTest would wait
# on. Wine runs without address randomisation (tests/support/run-with-wine.sh); where the machine
# forbids that, a few processes in thousands fail to start, and a failed test gets a second run.
ctest_under_wine() {
  /usr/lib/wine/wineserver -p
  tests/support/run-with-wine.sh cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
  local retry=()
  if ! setarch "$(uname -m)" --addr-no-randomize true 2>/dev/null; then
    echo "address randomisation cannot be turned off here: a failed test gets a second run"
    retry=(--repeat until-pass:2)
  fi
  local status=0
  ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" "${retry[@]}" "$@" ||
    status=$?
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  return $status
}

# Two runs: the tests that need no display run without any, as on Linux, where an error box returns
# at once, as the tests of the fatal paths expect; those that need one share one (Wine keeps the
# windows of a run on the display its first window opened on). That order matters: the first run
# lists the cases of the executables that have a test per case (PROCESS_PER_CASE), which takes
# seconds without a display and minutes with one (each Wine process then connects to it).
run_tests() {
  local status=0
  export -f ctest_under_wine
  export build_dir jobs
  (unset DISPLAY WAYLAND_DISPLAY; ctest_under_wine -LE display) || status=$?
  tests/support/run-with-display.sh bash -c 'ctest_under_wine "$@"' run-display -L display || status=$?
  return $status
}

phase install bash tools/install-deps.sh
phase libraries libraries
phase configure configure
phase build cmake --build "$build_dir" -j "$jobs"
phase wine prepare_wine
phase tests run_tests
