# SPDX-License-Identifier: GPL-3.0-or-later
# Windows on x86-64, cross-built with Debian's MinGW-w64 (the posix thread model, which has the
# std::mutex and std::condition_variable that JUCE uses) and run under Wine.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set (CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set (CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# MinGW's own files, and the libraries that scripts/bootstrap builds for it from Debian's sources.
get_filename_component (TERVANE_CROSS_LIBRARIES ${CMAKE_CURRENT_LIST_DIR}/../../build/cross/mingw-w64-x86_64 ABSOLUTE)
set (CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TERVANE_CROSS_LIBRARIES})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

get_filename_component (CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run ABSOLUTE)
