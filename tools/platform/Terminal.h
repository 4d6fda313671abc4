// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

#if defined (_WIN32)
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace tervane::platform
{
    enum class StandardStream
    {
        input,
        output,
        error
    };

    /** Whether a standard stream is a terminal: one a progress bar may redraw, and one that has
        no audio to give or would be garbled by it. */
    inline bool isTerminal (StandardStream stream)
    {
        auto* file = stream == StandardStream::input ? stdin : stream == StandardStream::output ? stdout : stderr;

       #if defined (_WIN32)
        return _isatty (_fileno (file)) != 0;
       #else
        return isatty (fileno (file)) != 0;
       #endif
    }
}
