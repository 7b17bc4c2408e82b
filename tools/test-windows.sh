#!/usr/bin/env bash
# The Windows cross build and its tests: installs what is missing, builds the Windows libraries once
# per machine and version (tools/windows-deps.sh), configures with the mingw-w64 toolchain into
# build-windows/, builds, and runs the tests under wine64 in a private WINEPREFIX in a
# temporary folder, with one private X display for the whole run (Wine's DXGI needs one).
#
#   tools/test-windows.sh [--build-dir DIR]
#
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
jobs=$(nproc)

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
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_WERROR="$werror" \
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

run_tests() {
  # The wineserver stays up between tests (-p), so that each test does not start one again. Wine
  # now and then fails, silently, to start one of many processes started together: a test that
  # fails gets a second run, and only one that fails twice fails the phase.
  tests/support/run-with-display.sh bash -c '
    /usr/lib/wine/wineserver -p
    ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$2" --repeat until-pass:2
  ' run-tests "$build_dir" "$jobs"
}

phase install bash tools/install-deps.sh
phase libraries libraries
phase configure configure
phase build cmake --build "$build_dir" -j "$jobs"
phase wine prepare_wine
phase tests run_tests
