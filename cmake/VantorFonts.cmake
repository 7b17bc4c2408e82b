# Font files the build takes from Debian's font packages, found through the package's own file list
# so that no folder of the build machine is written into the sources.
#
# vantor_debian_file(<variable> <package> <file name>) sets <variable> to the one file of that name
# the package installed, and stops the configure step, naming the package, when it has none.
# execute_process is not bound by a cross build's CMAKE_FIND_ROOT_PATH, as find_file would be.
find_program(VX_DPKG_QUERY dpkg-query NO_CMAKE_FIND_ROOT_PATH)
if(NOT VX_DPKG_QUERY)
  message(FATAL_ERROR "dpkg-query was not found: the build takes its fonts from Debian's packages")
endif()

function(vantor_debian_file variable package name)
  execute_process(COMMAND "${VX_DPKG_QUERY}" -L "${package}"
    OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE status)
  set(found)
  if(status EQUAL 0)
    string(REPLACE "\n" ";" files "${listing}")
    foreach(file IN LISTS files)
      get_filename_component(file_name "${file}" NAME)
      if(file_name STREQUAL name AND EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
        list(APPEND found "${file}")
      endif()
    endforeach()
  endif()
  list(LENGTH found count)
  if(count EQUAL 0)
    message(FATAL_ERROR "The build needs ${name} from the Debian package ${package}, which is not installed or "
                        "lacks the file: install it (tools/install-deps.sh; apt-get install --reinstall ${package}).")
  elseif(count GREATER 1)
    message(FATAL_ERROR "The Debian package ${package} installs more than one ${name}: ${found}")
  endif()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

# The faces the tests, the benchmarks and the layout tool load by file, under their Debian names, in
# one folder of the build (VX_TEST_FONT_DIR): the variable Inter the program ships, the static Inter
# faces, DejaVu Sans as a fallback with many scripts, and Noto Color Emoji.
set(VX_TEST_FONT_DIR "${CMAKE_BINARY_DIR}/test-fonts" CACHE INTERNAL "The faces the tests load")
set(test_fonts)
set(test_font_commands)
foreach(entry IN ITEMS fonts-inter-variable:Inter.var.ttf fonts-inter:Inter-Regular.otf fonts-inter:Inter-Bold.otf
                       fonts-dejavu-core:DejaVuSans.ttf fonts-noto-color-emoji:NotoColorEmoji.ttf)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 package)
  list(GET entry 1 name)
  vantor_debian_file(source "${package}" "${name}")
  list(APPEND test_fonts "${VX_TEST_FONT_DIR}/${name}")
  add_custom_command(
    OUTPUT "${VX_TEST_FONT_DIR}/${name}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VX_TEST_FONT_DIR}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${VX_TEST_FONT_DIR}/${name}"
    DEPENDS "${source}"
    COMMENT "Copying ${name} for the tests"
    VERBATIM)
endforeach()
add_custom_target(vantor_test_fonts DEPENDS ${test_fonts})

# Gives <target> the test faces: VX_TEST_FONT_DIR names their folder, and they are copied first.
function(vantor_use_test_fonts target)
  target_compile_definitions(${target} PRIVATE VX_TEST_FONT_DIR="${VX_TEST_FONT_DIR}")
  add_dependencies(${target} vantor_test_fonts)
endfunction()
