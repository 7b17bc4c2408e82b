#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the test suite.
#
#   tools/test.sh [--sanitize] [--build-dir DIR] [--label LABEL]
#
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer (default folder
# build-sanitize); --label builds and runs only the tests of one label (unit, process or gpu).
# Prints how long each phase took; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
sanitize=OFF
figure_prefix=
benchmarks=ON
label=
while [[ $# -gt 0 ]]; do
  case $1 in
    --sanitize) sanitize=ON; benchmarks=OFF; build_dir=build-sanitize; figure_prefix="sanitize " ;;
    --build-dir) build_dir=$2; shift ;;
    --label) label=$2; shift ;;
    *) echo "usage: tools/test.sh [--sanitize] [--build-dir DIR] [--label LABEL]" >&2; exit 2 ;;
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
  echo "[time] $figure_prefix$name: $((SECONDS - start)) s"
}

# configure_folder DIR SANITIZE BENCHMARKS [CMAKE ARGUMENTS...]
configure_folder() {
  local dir=$1 sanitize=$2 benchmarks=$3
  shift 3
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVX_WERROR="$werror" -DVX_SANITIZE="$sanitize" -DVX_BUILD_BENCHMARKS="$benchmarks" "$@" >"$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; return 1; }
}

# The sanitizer build links the objects of the code it leaves uninstrumented (the tests' own with
# their helpers, the game code) from the normal build in build/, configured here first if it is not
# yet.
configure() {
  if [[ $sanitize == OFF ]]; then
    configure_folder "$build_dir" OFF "$benchmarks"
    return
  fi
  local normal=$PWD/build
  [[ -f $normal/build.ninja ]] || configure_folder "$normal" OFF ON
  configure_folder "$build_dir" ON OFF -DVX_OBJECTS_FROM="$normal"
}

run_tests() {
  local args=(--test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs")
  [[ -n $label ]] && args+=(-L "^$label\$")
  # System libraries leak at exit; only errors count.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 ctest "${args[@]}"
}

phase install bash tools/install-deps.sh
phase configure configure
build_targets=()
[[ -n $label ]] && build_targets=(--target "vantor_${label}_tests")
phase build cmake --build "$build_dir" -j "$jobs" "${build_targets[@]}"
phase tests run_tests
