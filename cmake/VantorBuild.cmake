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

# lld links in a quarter of GNU ld's time: over two hundred test executables, minutes.
# (The Windows build reaches it through a launcher: see VantorWindows.cmake.)
if(NOT CMAKE_CROSSCOMPILING)
  add_link_options(-fuse-ld=lld)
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

# The code that the sanitizer build leaves uninstrumented (the tests' own with their helpers, the
# game code) needs no compiling of its own there. Given a normal build (VX_OBJECTS_FROM, configured
# first), the sanitizer build links that build's objects for such a target instead of compiling its
# sources again; the normal build lists each one's objects in objects/<target>.txt, and the
# sanitizer build has it build them (see vantor_build_shared_objects).
set(VX_OBJECTS_FROM "" CACHE PATH "A normal build of this tree whose uninstrumented objects the sanitizer build links")
if(VX_OBJECTS_FROM AND NOT VX_SANITIZE)
  message(FATAL_ERROR "VX_OBJECTS_FROM is for the sanitizer build (VX_SANITIZE)")
endif()

# Called right after the target is made. Sets <reused> to whether the target now takes its objects
# from the normal build.
function(vantor_share_objects target reused)
  set(${reused} OFF PARENT_SCOPE)
  if(VX_SANITIZE AND VX_OBJECTS_FROM)
    set(list "${VX_OBJECTS_FROM}/objects/${target}.txt")
    if(NOT EXISTS "${list}")
      message(FATAL_ERROR "${list} is missing: configure the normal build in ${VX_OBJECTS_FROM} first")
    endif()
    file(STRINGS "${list}" objects)
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
    set_target_properties(${target} PROPERTIES SOURCES "${objects}" LINKER_LANGUAGE CXX)
    set_property(GLOBAL APPEND PROPERTY VX_SHARED_OBJECT_TARGETS ${target})
    set_property(GLOBAL APPEND PROPERTY VX_SHARED_OBJECTS ${objects})
    set(${reused} ON PARENT_SCOPE)
  elseif(NOT VX_SANITIZE AND NOT VX_TSAN AND NOT VX_FUZZ AND NOT CMAKE_CROSSCOMPILING)
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/objects/${target}.txt"
         CONTENT "$<JOIN:$<TARGET_OBJECTS:${target}>,\n>\n")
  endif()
endfunction()

# A library of helpers for the tests: test code too, which the sanitizer build leaves uninstrumented
# (and links from the normal build where it can).
function(vantor_test_support target)
  vantor_share_objects(${target} reused)
  if(VX_SANITIZE AND NOT reused)
    target_compile_options(${target} PRIVATE -fno-sanitize=address,undefined)
  endif()
endfunction()

# At the end of the sanitizer build's configuration: one step builds the shared targets in the
# normal build (nothing, when it is built already) before anything links their objects.
function(vantor_build_shared_objects)
  get_property(targets GLOBAL PROPERTY VX_SHARED_OBJECT_TARGETS)
  if(NOT targets)
    return()
  endif()
  get_property(objects GLOBAL PROPERTY VX_SHARED_OBJECTS)
  add_custom_target(vantor_shared_objects
    COMMAND ${CMAKE_COMMAND} --build "${VX_OBJECTS_FROM}" --target ${targets}
    BYPRODUCTS ${objects}
    COMMENT "Building the uninstrumented code in ${VX_OBJECTS_FROM}"
    USES_TERMINAL VERBATIM)
  foreach(target IN LISTS targets)
    add_dependencies(${target} vantor_shared_objects)
  endforeach()
endfunction()

function(vantor_game_code target)
  vantor_share_objects(${target} reused)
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
