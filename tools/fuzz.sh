#!/usr/bin/env bash
# Builds the fuzz targets and runs them.
#
#   tools/fuzz.sh NAME SECONDS  fuzzes one target for that long with clang's libFuzzer
#                               (AddressSanitizer and UndefinedBehaviorSanitizer on), built into
#                               build-fuzz/; new inputs go to build-fuzz/corpus/NAME, crashes to
#                               build-fuzz/artifacts/
#   tools/fuzz.sh --corpus      runs every target once over each input of its committed corpus in
#                               tools/fuzz/corpus/NAME, and nothing else (what CI does), in the
#                               sanitizer build (build-sanitize/, as tools/test.sh --sanitize
#                               makes it), whose libraries the targets share
#   tools/fuzz.sh --list        prints the names of the targets
#
# Exits non-zero on a crash, a leak or a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-fuzz
sanitize_dir=build-sanitize
corpus_dir=tools/fuzz/corpus
targets=(config_page controls_file rom_header save_file pak_image style_sheet inline_markup mod_symbols mod_code_analysis bps_patch mod_list zip_archive mod_manifest mod_install_name pack_database low_mip_cache dds_image)

usage() {
  echo "usage: tools/fuzz.sh NAME SECONDS | --corpus | --list (names: ${targets[*]})" >&2
  exit 2
}

# Several runs may start at once; one builds while the others wait for it.
build() {
  mkdir -p "$build_dir"
  (
    flock 9
    if [[ ! -f $build_dir/build.ninja ]]; then
      cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVX_FUZZ=ON >"$build_dir/configure.log" 2>&1 \
        || { cat "$build_dir/configure.log"; exit 1; }
    fi
    ninja -C "$build_dir" fuzz
  ) 9>"$build_dir/build.lock"
}

# The sanitizer build with the targets' replay driver, with the settings of tools/test.sh --sanitize
# where that has not run.
replay_build() {
  local werror=OFF
  [[ ${CI:-} == true ]] && werror=ON
  if [[ ! -f $sanitize_dir/build.ninja ]]; then
    mkdir -p "$sanitize_dir"
    cmake -S . -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_WERROR="$werror" -DVX_SANITIZE=ON \
      -DVX_BUILD_BENCHMARKS=OFF >"$sanitize_dir/configure.log" 2>&1 || { cat "$sanitize_dir/configure.log"; exit 1; }
  fi
  ninja -C "$sanitize_dir" fuzz
}

# No file's own numbers may make a reader allocate more than this at once (every reader's limits lie
# well below it); a larger allocation is a report, under libFuzzer and in the corpus replay alike.
malloc_limit_mb=1024

# The targets log every file they fall back from; only libFuzzer's and the sanitizers' lines are
# wanted (-close_fd_mask=2 keeps those).
run() {
  local name=$1
  shift
  "$build_dir/tools/fuzz/${name}_fuzz" -close_fd_mask=2 -malloc_limit_mb="$malloc_limit_mb" "$@"
}

[[ $# -ge 1 ]] || usage
case $1 in
  --list)
    printf '%s\n' "${targets[@]}"
    ;;
  --corpus)
    build_start=$SECONDS
    replay_build
    echo "[time] fuzz build: $((SECONDS - build_start)) s"
    for name in "${targets[@]}"; do
      echo "== $name"
      ASAN_OPTIONS=detect_leaks=1:max_allocation_size_mb=$malloc_limit_mb UBSAN_OPTIONS=print_stacktrace=1 \
        "$sanitize_dir/tools/fuzz/${name}_fuzz" "$corpus_dir/$name"/*
    done
    ;;
  *)
    [[ $# -eq 2 && $2 =~ ^[0-9]+$ ]] || usage
    name=$1
    [[ " ${targets[*]} " == *" $name "* ]] || usage
    build
    mkdir -p "$build_dir/corpus/$name" "$build_dir/artifacts"
    run "$name" -max_total_time="$2" -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$name-" \
      "$build_dir/corpus/$name" "$corpus_dir/$name"
    ;;
esac
