# Test and benchmark targets.
#
# vantor_add_test(<target> COMPONENT <name> LABEL unit|process|gpu [NEEDS_DISPLAY] [PROCESS_PER_CASE]
#                 [COMPILE_AT_O1] SOURCES ... [LIBRARIES ...] [WINDOWS_SKIP <reason>])
#   A GoogleTest executable registered in CTest with the given label. gpu tests, and others marked
#   NEEDS_DISPLAY, run inside run-with-display.sh, which gives each one a private Xvfb display, its
#   own XDG_RUNTIME_DIR and the software Vulkan driver; in the Windows build they are labelled
#   "<label>-display" instead and share the display of the run. vantor_<label>_tests builds every
#   test executable of a label.
#   The cases of a process or gpu executable are CTest tests of their own, "<component>.<Suite>.<case>",
#   each run in a process of its own. A unit executable, and in the Windows and sanitizer builds
#   every executable, is one CTest test, "<component>.<target>", that runs all its cases in one
#   process: a test process takes longer to start than most unit cases take to run, a sixth of a
#   second under AddressSanitizer and a quarter under Wine. PROCESS_PER_CASE keeps the cases apart,
#   for executables whose cases depend on starting from a fresh process (the runtime's process-wide
#   state).
#   The test's own code compiles at -O0 (what it tests keeps its libraries' level). COMPILE_AT_O1
#   is for tests whose own code does much work (reading screens pixel by pixel, working out the
#   pictures they expect: three to seven times as long at -O0), and for tests that call inline
#   functions of game code: their out-of-line copies at -O0 take the place of the game code's
#   copies, whose patchable-entry records GCC 12 then leaves pointing into discarded sections, and
#   the link fails.
#   WINDOWS_SKIP: the Windows build leaves the executable out (its target stays, for the lines that
#   follow) and registers "<component>.<target>", which reports the one-line reason and is skipped.
#
# vantor_windows_skipped_test(<name> <label> <reason>)
#   A test of the Windows build that reports why it cannot run there and counts as skipped.
#
# vantor_add_benchmark(<target> SOURCES ... [LIBRARIES ...])
#   A Google Benchmark executable; built with the project, run by hand.

include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest's libraries for the host only; a cross build compiles its sources.
  set(VX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${VX_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  if(WIN32)
    # The death tests' patterns need POSIX's extended regular expressions, which mingw-w64 lacks.
    set(posix_regex "${CMAKE_CURRENT_LIST_DIR}/../tests/support/posix_regex")
    target_sources(gtest PRIVATE "${posix_regex}/regex.cpp")
    target_include_directories(gtest SYSTEM BEFORE PUBLIC "${posix_regex}")
    target_compile_definitions(gtest PUBLIC GTEST_HAS_POSIX_RE=1)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

set(VX_DISPLAY_WRAPPER "${CMAKE_CURRENT_LIST_DIR}/../tests/support/run-with-display.sh")

# The reason of the GPU tests that the Windows build leaves out.
set(VX_WINDOWS_NO_VALIDATION "runs under the Vulkan validation layer, which winevulkan cannot load")

function(vantor_windows_skipped_test name label reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped on Windows: ${reason}")
  set_tests_properties(${name} PROPERTIES LABELS ${label} SKIP_REGULAR_EXPRESSION "skipped on Windows")
endfunction()

# The compile options of a test's own code. It runs once a case: at -O0 it compiles about a quarter
# faster than at -O1, and two fifths faster than at -O3 (GoogleTest's macros make much code); what
# it tests keeps its libraries' level. At -O1 GCC 12 reports uninitialised reads that cannot happen
# (inside std::optional). In the sanitizer build the tests' own code is not instrumented: the
# sanitizers are there for the code under test (instrumented, and every allocation guarded), and
# instrumenting GoogleTest's macros took half of that build's time.
function(vantor_test_code_options target level)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${level}>
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  if(VX_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=address,undefined)
  endif()
endfunction()

# GoogleTest's headers, compiled once a build for every test executable at -O0: a batch took a
# second and a half to read them. A test's file compiles with them whether it includes them or not.
# Made with the first test, once the platform's project-wide definitions are set: GCC uses them only
# where the macros they read are defined alike.
function(vantor_test_headers_target)
  if(TARGET vantor_test_headers)
    return()
  endif()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/vantor_test_headers.cpp" CONTENT "")
  add_library(vantor_test_headers OBJECT EXCLUDE_FROM_ALL "${CMAKE_BINARY_DIR}/vantor_test_headers.cpp")
  target_link_libraries(vantor_test_headers PRIVATE GTest::gmock GTest::gtest)
  vantor_test_code_options(vantor_test_headers -O0)
  target_precompile_headers(vantor_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# Unit tests watch no screen: an error box a case shows goes to the null device, as a run that
# nobody watches sends it to a file, and no case waits for a click or for SDL's box process, which
# a sanitizer build's fork can leave stuck. A case that reads its boxes names a file of its own.
if(WIN32)
  set(VX_UNIT_TEST_BOXES "VX_ERROR_BOX_FILE=NUL")
else()
  set(VX_UNIT_TEST_BOXES "VX_ERROR_BOX_FILE=/dev/null")
endif()

function(vantor_add_test target)
  # From the arguments as given: through ${ARGN} a reason holding ';' would reach the skip cut there.
  cmake_parse_arguments(PARSE_ARGV 1 ARG "NEEDS_DISPLAY;PROCESS_PER_CASE;COMPILE_AT_O1" "COMPONENT;LABEL;WINDOWS_SKIP"
                        "SOURCES;LIBRARIES")
  if(NOT ARG_COMPONENT OR NOT ARG_LABEL OR NOT ARG_SOURCES)
    message(FATAL_ERROR "vantor_add_test(${target}): COMPONENT, LABEL and SOURCES are required")
  endif()
  if(NOT ARG_LABEL MATCHES "^(unit|process|gpu)$")
    message(FATAL_ERROR "vantor_add_test(${target}): LABEL must be unit, process or gpu")
  endif()

  if(WIN32 AND ARG_WINDOWS_SKIP)
    add_executable(${target} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
    vantor_windows_skipped_test(${ARG_COMPONENT}.${target} ${ARG_LABEL} "${ARG_WINDOWS_SKIP}")
    return()
  endif()

  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  vantor_share_objects(${target} reused)
  if(reused)
    # Compiled by the normal build.
  elseif(ARG_COMPILE_AT_O1)
    vantor_test_code_options(${target} -O1)
  else()
    vantor_test_code_options(${target} -O0)
    vantor_test_headers_target()
    target_precompile_headers(${target} REUSE_FROM vantor_test_headers)
  endif()
  set(labels ${ARG_LABEL})
  if(ARG_LABEL STREQUAL "gpu" OR ARG_NEEDS_DISPLAY)
    if(CMAKE_CROSSCOMPILING)
      # Wine's windows of one run live on one display, which tools/test-windows.sh gives the tests
      # labelled "display" together. One label, as discovery's properties take no lists: "-L gpu"
      # and "-L display" both match it.
      set(labels ${ARG_LABEL}-display)
    else()
      # Before discovery, which takes the emulator into each test's command.
      set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${VX_DISPLAY_WRAPPER}")
    endif()
  endif()

  set(box_properties)
  if(ARG_LABEL STREQUAL "unit")
    set(box_properties ENVIRONMENT "${VX_UNIT_TEST_BOXES}")
  endif()
  if((WIN32 OR VX_SANITIZE OR ARG_LABEL STREQUAL "unit") AND NOT ARG_PROCESS_PER_CASE)
    # A native build's display tests run inside the display wrapper, as its discovered tests do.
    set(command ${target})
    if(NOT CMAKE_CROSSCOMPILING AND (ARG_LABEL STREQUAL "gpu" OR ARG_NEEDS_DISPLAY))
      set(command "${VX_DISPLAY_WRAPPER}" $<TARGET_FILE:${target}>)
    endif()
    add_test(NAME ${ARG_COMPONENT}.${target} COMMAND ${command})
    set_tests_properties(${ARG_COMPONENT}.${target} PROPERTIES LABELS ${labels} TIMEOUT 900 ${box_properties})
  else()
    # Under ThreadSanitizer the program runs several times slower: a window test that walks the
    # menus takes longer than the usual limit.
    set(case_timeout 300)
    if(VX_TSAN)
      set(case_timeout 1200)
    endif()
    # Listing the cases runs the executable (gpu ones under the display wrapper) when CTest starts;
    # a machine busy with other builds can take minutes for that.
    gtest_discover_tests(${target}
      TEST_PREFIX "${ARG_COMPONENT}."
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 300
      PROPERTIES LABELS ${labels} TIMEOUT ${case_timeout} ${box_properties})
  endif()

  # One target per label builds just that label's tests (tools/test.sh --label).
  if(NOT TARGET vantor_${ARG_LABEL}_tests)
    add_custom_target(vantor_${ARG_LABEL}_tests)
  endif()
  add_dependencies(vantor_${ARG_LABEL}_tests ${target})
endfunction()

if(VX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

function(vantor_add_benchmark target)
  if(NOT VX_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark_main)
endfunction()
