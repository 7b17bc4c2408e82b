# Direct3D 12 and DXGI for the Windows build. directx-headers-dev's headers come before mingw-w64's own,
# which lack the newer device, device-removed extended data and state-object interfaces; DXGI's headers
# still come from mingw-w64. Interface ids are defined once, in the back end (d3d12_guids.cpp).
if(TARGET vantor_directx)
  return()
endif()
find_path(VX_DIRECTX_HEADERS d3d12.h PATHS /usr/include/directx NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(vantor_directx INTERFACE)
target_include_directories(vantor_directx SYSTEM BEFORE INTERFACE "${VX_DIRECTX_HEADERS}")
target_link_libraries(vantor_directx INTERFACE dxgi ole32)
