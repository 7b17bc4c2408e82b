# The code generators that the build runs: VX_HOST_SPIRV_PATCH and VX_HOST_SPIRV_OPCODE_NAMES name
# them for COMMAND and DEPENDS. A native build makes them as its own targets; a cross build makes them
# for the build machine in host-tools/ below its folder (tools/host), with the host's compiler.
if(NOT CMAKE_CROSSCOMPILING)
  set(VX_HOST_SPIRV_PATCH spirv_patch)
  set(VX_HOST_SPIRV_OPCODE_NAMES spirv_opcode_names)
  return()
endif()

include(ExternalProject)
set(host_tools "${CMAKE_BINARY_DIR}/host-tools")
set(VX_HOST_SPIRV_PATCH "${host_tools}/spirv_patch/spirv_patch")
set(VX_HOST_SPIRV_OPCODE_NAMES "${host_tools}/spirv_opcode_names")
set(launcher)
if(VX_CCACHE)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${VX_CCACHE})
endif()
ExternalProject_Add(vantor_host_tools
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools/host"
  BINARY_DIR "${host_tools}"
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release ${launcher}
  BUILD_COMMAND ${CMAKE_COMMAND} --build "${host_tools}" --target spirv_patch spirv_opcode_names
  BUILD_BYPRODUCTS "${VX_HOST_SPIRV_PATCH}" "${VX_HOST_SPIRV_OPCODE_NAMES}"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
