// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>

/** Setting and removing a variable of the process's environment, which the C and C++ standards
    leave to each system. */
namespace tervane::platform
{
    inline void setEnvironmentVariable (const char* name, const char* value)
    {
       #if defined (_WIN32)
        _putenv_s (name, value);
       #else
        ::setenv (name, value, 1);
       #endif
    }

    inline void removeEnvironmentVariable (const char* name)
    {
       #if defined (_WIN32)
        _putenv_s (name, "");   // an empty value removes it on Windows
       #else
        ::unsetenv (name);
       #endif
    }
}
