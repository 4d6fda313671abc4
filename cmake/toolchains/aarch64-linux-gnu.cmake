# SPDX-License-Identifier: GPL-3.0-or-later
# Linux on ARM64, cross-built with Debian's aarch64-linux-gnu compilers against the arm64
# multiarch libraries, and run under Debian's qemu-user-static.
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)
set (CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The target's own files: its compilers' sysroot and the arm64 multiarch packages, whose headers
# are the system's and whose libraries and pkg-config files are in their architecture's folders.
set (CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set (ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Programs built for the target run under qemu's user-mode emulation, named here rather than
# through binfmt_misc, which a machine may not have. They run on the arm64 multiarch packages, the
# C library and its loader included, and not with -L /usr/aarch64-linux-gnu, the cross compilers'
# own copy: that loader, of an older release of the same C library, would meet the multiarch
# libc.so.6, and the two disagree on the loader's data, which leaves the first pthread_create
# walking a list for ever.
set (CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
