// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>
#include <cstdio>

#if defined (_WIN32)
 #include <fcntl.h>
 #include <io.h>
#endif

/** Standard input and output as a pipeline's ends: raw bytes, and a reader that goes away as an
    error to report rather than a signal that kills the process. */
namespace tervane::platform
{
    /** Audio through standard input and output, byte for byte: Windows would otherwise translate
        line ends in both. */
    inline void useBinaryStandardStreams()
    {
       #if defined (_WIN32)
        _setmode (_fileno (stdin), _O_BINARY);
        _setmode (_fileno (stdout), _O_BINARY);
       #endif
    }

    /** A write to a pipe whose reader has gone fails with EPIPE instead of ending the process. */
    inline void reportBrokenPipesAsErrors()
    {
       #if ! defined (_WIN32)
        std::signal (SIGPIPE, SIG_IGN);
       #endif
    }
}
