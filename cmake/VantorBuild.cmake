# Project-wide compiler settings and the helper for translated code.

find_package(Threads REQUIRED)

find_program(VX_CCACHE ccache)
if(VX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${VX_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VX_CCACHE}")
endif()

add_compile_options(-Wall -Wextra)
if(VX_WERROR)
  add_compile_options(-Werror)
endif()

if(VX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' instrumentation makes GCC 12 report uninitialised reads that cannot happen
  # (inside std::variant and std::optional); the normal build keeps the warning.
  add_compile_options(-Wno-maybe-uninitialized)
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
endfunction()
