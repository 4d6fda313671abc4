// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#if defined (_WIN32)
 #include <cstdio>
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace tervane::platform
{
    /** Whether the standard error stream goes to a terminal, which a progress bar may redraw. */
    inline bool standardErrorIsTerminal()
    {
       #if defined (_WIN32)
        return _isatty (_fileno (stderr)) != 0;
       #else
        return isatty (STDERR_FILENO) != 0;
       #endif
    }
}
