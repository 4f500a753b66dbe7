# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads), run under Wine.
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Only the core and its tests on the fakes are built (QELVO_CORE_ONLY): the adapters stay on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QELVO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QELVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QELVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QELVO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QELVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run through Wine (ctest and gtest discovery use this).
find_program(QELVO_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(QELVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QELVO_WINE})
endif()

# No DLLs of the compiler's run time to carry around: the test program starts from anywhere.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(QELVO_CORE_ONLY ON CACHE BOOL "" FORCE)
set(QELVO_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(QELVO_SANITIZE OFF CACHE BOOL "" FORCE)
