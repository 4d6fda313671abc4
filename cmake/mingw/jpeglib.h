// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG library's header as JUCE's JPEG loader includes it in a Windows build with MinGW. The
// loader includes it inside a namespace of its own and expects the library's boolean type there,
// but libjpeg-turbo leaves the type out once Windows' rpcndr.h, which JUCE has read by then,
// declares one outside. Declared here, it lies where the loader looks.
typedef unsigned char boolean;
#define HAVE_BOOLEAN

#include_next <jpeglib.h>
