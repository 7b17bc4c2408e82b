# The code generators that the build runs: VX_HOST_SPIRV_PATCH and VX_HOST_SPIRV_OPCODE_NAMES name
# them for COMMAND and DEPENDS. A native build makes them as its own targets; a cross build makes them
# for the build machine in host-tools/ below its folder (tools/host), with the host's compiler, and
# with the tests the test of the Windows program under Wine (VX_HOST_WINDOWS_PROGRAM_TESTS).
if(NOT CMAKE_CROSSCOMPILING)
  set(VX_HOST_SPIRV_PATCH spirv_patch)
  set(VX_HOST_SPIRV_OPCODE_NAMES spirv_opcode_names)
  return()
endif()

include(ExternalProject)
set(host_tools "${CMAKE_BINARY_DIR}/host-tools")
set(VX_HOST_SPIRV_PATCH "${host_tools}/spirv_patch/spirv_patch")
set(VX_HOST_SPIRV_OPCODE_NAMES "${host_tools}/spirv_opcode_names")
set(VX_HOST_WINDOWS_PROGRAM_TESTS "${host_tools}/windows_program_tests")
set(host_targets spirv_patch spirv_opcode_names)
set(host_tests OFF)
if(VX_BUILD_TESTS AND WIN32)
  set(host_tests ON)
  list(APPEND host_targets windows_program_tests)
endif()
set(launcher)
if(VX_CCACHE)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${VX_CCACHE})
endif()
ExternalProject_Add(vantor_host_tools
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools/host"
  BINARY_DIR "${host_tools}"
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVX_HOST_TESTS=${host_tests} ${launcher}
  BUILD_COMMAND ${CMAKE_COMMAND} --build "${host_tools}" --target ${host_targets}
  BUILD_BYPRODUCTS "${VX_HOST_SPIRV_PATCH}" "${VX_HOST_SPIRV_OPCODE_NAMES}" "${VX_HOST_WINDOWS_PROGRAM_TESTS}"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
