// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** The M/S matrix over one block, in place: channel 1 (Mid) becomes left, channel 2 (Side)
    becomes right. Each product and the sum and difference are formed in double precision and
    rounded once to float; the returned peaks are those of the rounded outputs. All functions are
    real-time safe, and every vector path gives the bits of the plain definitions. */
namespace tervane
{
    struct OutputPeaks
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    /** The ways the matrix can run: one sample at a time, or on a processor's vector units, x86's
        AVX2 and AVX-512 or ARM64's NEON. Each processor has the scalar path and those of its own
        kind; among them, later ones are wider. */
    enum class VectorPath
    {
        scalar,
        neon,
        avx2,
        avx512
    };

    inline constexpr VectorPath allVectorPaths[] { VectorPath::scalar, VectorPath::neon, VectorPath::avx2,
                                                   VectorPath::avx512 };

    /** The path the processor uses: the widest this processor has, unless the environment
        variable TERVANE_VECTOR_PATH (scalar, neon, avx2 or avx512) asks for a narrower one, for
        comparing them or for ruling one out when a machine misbehaves. */
    VectorPath activeVectorPath() noexcept;

    /** Whether this processor can run the path. */
    bool canRun (VectorPath path) noexcept;

    const char* nameOf (VectorPath path) noexcept;

    /** Constant gains over the block. */
    OutputPeaks decodeConstantGain (float* midThenLeft, float* sideThenRight, int numSamples,
                                    double midGain, double sideGain,
                                    VectorPath path = activeVectorPath()) noexcept;

    /** Gains moving linearly from the start values at the first sample to the end values at the
        last one; blocks shorter than two samples use the start values. Sample i of a ramp gets the
        gain rampGainAt (start, end, numSamples, i). */
    OutputPeaks decodeGainRamp (float* midThenLeft, float* sideThenRight, int numSamples,
                                double midGainStart, double midGainEnd,
                                double sideGainStart, double sideGainEnd,
                                VectorPath path = activeVectorPath()) noexcept;

    /** start + i * step, with step = (end - start) / (numSamples - 1) (0 below two samples), each
        operation rounded on its own. */
    double rampGainAt (double start, double end, int numSamples, int index) noexcept;

    /** The plain one-sample-at-a-time definitions that the vector paths must match bit for bit. */
    OutputPeaks decodeConstantGainReference (float* midThenLeft, float* sideThenRight, int numSamples,
                                             double midGain, double sideGain) noexcept;

    OutputPeaks decodeGainRampReference (float* midThenLeft, float* sideThenRight, int numSamples,
                                         double midGainStart, double midGainEnd,
                                         double sideGainStart, double sideGainEnd) noexcept;
}
