# SPDX-License-Identifier: MIT
# Cross-building the Windows edition with Debian's MinGW-w64 (the posix thread model: std::thread
# and std::mutex need it). FIZZ_WIN_PREFIX is where scripts/windows.sh built SDL2, libpng, curl
# and GoogleTest; FIZZ_WINE_PREFIX the Wine prefix the tests run in. Both are build folders.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FIZZ_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FIZZ_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FIZZ_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${FIZZ_MINGW}-windres)
set(CMAKE_AR ${FIZZ_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${FIZZ_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT FIZZ_WIN_PREFIX AND DEFINED ENV{FIZZ_WIN_PREFIX})
  set(FIZZ_WIN_PREFIX $ENV{FIZZ_WIN_PREFIX})
endif()
if(NOT FIZZ_WINE_PREFIX AND DEFINED ENV{FIZZ_WINE_PREFIX})
  set(FIZZ_WINE_PREFIX $ENV{FIZZ_WINE_PREFIX})
endif()
# try_compile projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FIZZ_WIN_PREFIX FIZZ_WINE_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${FIZZ_MINGW} ${FIZZ_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(FIZZ_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${FIZZ_WIN_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Tests and gtest_discover_tests run the .exe files under Wine, in the build's own prefix.
if(FIZZ_WINE_PREFIX)
  get_filename_component(fizz_tool_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${fizz_tool_dir}/scripts/wine-run.sh)
endif()
