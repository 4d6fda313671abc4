// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tervane
{
    /** The ways our sample loops can run: one sample at a time, or on a processor's vector units,
        x86's AVX2 and AVX-512 or ARM64's NEON. Each processor has the scalar path and those of
        its own kind; among them, later ones are wider. Every path gives the bits of the scalar
        one. */
    enum class VectorPath
    {
        scalar,
        neon,
        avx2,
        avx512
    };

    inline constexpr VectorPath allVectorPaths[] { VectorPath::scalar, VectorPath::neon, VectorPath::avx2,
                                                   VectorPath::avx512 };

    /** The path the loops use: the widest this processor has, unless the environment variable
        TERVANE_VECTOR_PATH (scalar, neon, avx2 or avx512) asks for a narrower one, for comparing
        them or for ruling one out when a machine misbehaves. */
    VectorPath activeVectorPath() noexcept;

    /** Whether this processor can run the path. */
    bool canRun (VectorPath path) noexcept;

    const char* nameOf (VectorPath path) noexcept;
}
