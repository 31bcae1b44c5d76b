# Cross-build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, so that the C++ standard library's threads work), running the built
# programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_lumo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_lumo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_lumo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_lumo_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_lumo_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their runtime (libstdc++, libgcc, winpthread) inside, so that
# they run from any folder without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests and build-time generators run under Wine, in a prefix of the build
# tree's own (created once by the wine_run script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run ${CMAKE_BINARY_DIR}/wine-prefix)
