// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "VectorPath.h"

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
