// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/VectorPath.h"

#include <cstddef>
#include <vector>

namespace decode
{
    /** The true peak of one channel, to ITU-R BS.1770-4: the largest magnitude of the signal
        oversampled 4 times below 96 kHz and twice below 192 kHz (from 192 kHz there is nothing
        between the samples worth finding), the samples themselves among the points.

        The points between the samples come from a long windowed-sinc interpolator rather than
        the Annex's 48-tap example filter, whose passband falls off early: on the output of a
        decode clipped by its file, whose overtones reach the top of the band, the Annex's filter
        reads up to 0.6 dB under a meter with a flat passband, such as ffmpeg's; ours within 0.12
        dB of it. Every sine of EBU Tech 3341's true-peak tests falls on one of its points.

        Each interpolated sample is summed in one fixed order, each product and each sum rounded
        on its own, so that every vector path on every processor gives the same bits. */
    class TruePeakMeter final
    {
    public:
        explicit TruePeakMeter (double sampleRate, tervane::VectorPath path = tervane::activeVectorPath());

        /** Samples that follow the ones before; they must be numbers. */
        void add (const float* samples, int numSamples) noexcept;

        /** Ends the take: what lies between its last samples and the silence after them. */
        void finish() noexcept;

        /** The true peak so far, as a linear magnitude. */
        float peak() const noexcept { return highest; }

        int getOversampling() const noexcept { return oversampling; }

        /** How many times the meter oversamples at a rate: 4, 2 or 1. */
        static int oversamplingAt (double sampleRate) noexcept;

        static constexpr int tapsPerPhase = 32;

    private:
        void addStretch (const float* x, int n) noexcept;
        void addPoints (const float* x, int n) noexcept;

        // The samples before the newest, which the first taps of the filter reach back to, are
        // kept ahead of the first few new ones; the points are looked at a few dozen at a time.
        static constexpr int history = tapsPerPhase - 1, pointsAtOnce = 64;

        const tervane::VectorPath path;
        const int oversampling;
        std::vector<float> buffer = std::vector<float> ((std::size_t) (2 * history), 0.0f);
        float highest = 0.0f;
        float reach = 1.0f;   // the most a point can be over the largest sample within its taps' reach
    };
} // namespace decode
