// SPDX-License-Identifier: GPL-3.0-or-later
#include "VectorPath.h"

#include <cstdlib>
#include <cstring>

namespace tervane
{
namespace
{
    // What the processor offers, asked once; every ARM64 processor has NEON (Advanced SIMD).
   #if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
    bool cpuHas (VectorPath path) noexcept
    {
        // On x86 with GCC or Clang, the answer comes from the compiler's run-time CPU check.
        // AVX-512 needs both its foundation and its vector-length extensions, and NEON is never
        // offered here.
        switch (path)
        {
            case VectorPath::scalar: return true;
            case VectorPath::neon:   return false;
            case VectorPath::avx2:   return __builtin_cpu_supports ("avx2");
            case VectorPath::avx512: return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
        }

        // Reached only for a value outside the four enumerators, which counts as not runnable.
        return false;
    }
   #elif defined (__aarch64__) || defined (_M_ARM64)
    bool cpuHas (VectorPath path) noexcept
    {
        return path == VectorPath::scalar || path == VectorPath::neon;
    }
   #else
    bool cpuHas (VectorPath path) noexcept
    {
        return path == VectorPath::scalar;
    }
   #endif

    // Keeps the last runnable path in allVectorPaths order, so a machine with AVX2 but no AVX-512
    // gets avx2. A request from the environment wins only if it names a runnable path strictly
    // before that one. An unknown name, the widest path itself or a wider one leaves the widest in
    // place.
    VectorPath choosePath() noexcept
    {
        auto widest = VectorPath::scalar;

        for (const auto path : allVectorPaths)
            if (cpuHas (path))
                widest = path;

        if (const auto* asked = std::getenv ("TERVANE_VECTOR_PATH"))
            for (const auto path : allVectorPaths)
                if (std::strcmp (asked, nameOf (path)) == 0 && path < widest && cpuHas (path))
                    return path;

        return widest;
    }

    // Chosen before main(), so that the audio thread never waits on its first use.
    const VectorPath chosenPath = choosePath();
}

VectorPath activeVectorPath() noexcept
{
    return chosenPath;
}

bool canRun (VectorPath path) noexcept
{
    return cpuHas (path);
}

const char* nameOf (VectorPath path) noexcept
{
    switch (path)
    {
        case VectorPath::scalar: return "scalar";
        case VectorPath::neon:   return "neon";
        case VectorPath::avx2:   return "avx2";
        case VectorPath::avx512: return "avx512";
    }

    return "?";
}
}
