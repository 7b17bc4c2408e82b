# Project-wide compiler settings and the helper for translated code.

find_package(Threads REQUIRED)

find_program(VX_CCACHE ccache)
if(VX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${VX_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VX_CCACHE}")
endif()
# Source paths in the code (__FILE__, as in GoogleTest's messages) are the project's own, not the
# clone's: the same sources compile to the same object wherever they were cloned, and ccache,
# which a unity batch reaches by preprocessing, finds it.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Each target compiles its files in batches of eight (a unity build): the standard library's and
# the project's headers are read, and their templates made, once a batch rather than once a file.
# Files whose names of their own clash with another file's of the same target opt out with
# SKIP_UNITY_BUILD_INCLUSION.
option(VX_UNITY_BUILD "Compile each target's files in batches (unity build)" ON)
# Not in the ThreadSanitizer build, which has not been tried in batches.
if(VX_UNITY_BUILD AND NOT VX_TSAN)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # A batch includes its files as headers, so GCC takes a class that a file defines around its own
  # internal types for one a header shares with other files.
  add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endif()

add_compile_options(-Wall -Wextra)
if(VX_WERROR)
  add_compile_options(-Werror)
endif()

if((VX_SANITIZE AND VX_TSAN) OR (VX_FUZZ AND VX_TSAN))
  message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer (VX_SANITIZE, VX_FUZZ)")
endif()

if(VX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' instrumentation makes GCC 12 report uninitialised reads that cannot happen
  # (inside std::variant and std::optional); the normal build keeps the warning.
  add_compile_options(-Wno-maybe-uninitialized)
  # Instrumented code compiles about three times faster at -O1, which is what keeps this build
  # short. Game code stays at -O3 (see vantor_game_code).
  string(REPLACE "-O3" "-O1" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  string(REPLACE "-O3" "-O1" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
endif()

if(VX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
endif()

# Fuzz targets and every library they link carry libFuzzer's coverage hooks, AddressSanitizer and
# UndefinedBehaviorSanitizer; a report ends the run, so the fuzzer keeps the input.
if(VX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VX_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# Translated game code and the audio microcode must keep the console's float rounding, stay
# separate real functions (hooks compare and patch their entries) and leave room at each entry
# for a mod's 12-byte jump. The game changes the float rounding mode around conversions, so the
# compiler must not fold or move float arithmetic across those changes.
set(VX_GAME_CODE_FLAGS
  -ffp-contract=off
  -fno-fast-math
  -frounding-math
  -fno-ipa-icf
  -falign-functions=16
  -fpatchable-function-entry=16)

function(vantor_game_code target)
  target_compile_options(${target} PRIVATE ${VX_GAME_CODE_FLAGS})
  # GCC 12 below -O3 emits out-of-line copies of inline functions whose patchable-entry records
  # point into COMDAT sections the linker then discards, and the link fails. The sanitizer
  # builds compile the rest at -O1 (VX_SANITIZE) or -O2 (VX_TSAN, RelWithDebInfo).
  if(VX_SANITIZE OR VX_TSAN)
    target_compile_options(${target} PRIVATE -O3)
  endif()
  # Without AddressSanitizer and UndefinedBehaviorSanitizer: the game code reads and writes the
  # console's memory, one reserved mapping whose bounds are guard pages and which the sanitizer
  # cannot pad, and its arithmetic wraps as the console's does. What it calls keeps them.
  if(VX_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=address,undefined)
  endif()
endfunction()
