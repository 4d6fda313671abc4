// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace decode
{
    /** What a decode measures of its output as it goes: the peaks, the samples beyond full scale,
        and the sums from which the correlation of L and R and the mono compatibility come.
        Samples that are no number are left out of all of them. */
    struct OutputMeasures
    {
        float peakLeft = 0.0f, peakRight = 0.0f;
        int64_t samplesBeyondFullScale = 0;

        void add (const float* left, const float* right, int numFrames) noexcept;

        /** The correlation of left and right, from -1 (opposed) to +1 (the same); 0 for silence. */
        double correlation() const noexcept;

        /** The RMS level of (L + R) / 2 against the louder of L and R, in dB; -infinity when the
            two cancel out, 0 for silence. */
        double monoCompatibility() const noexcept;

    private:
        void addPlain (const float* left, const float* right, int numFrames) noexcept;

        double sumLeft = 0.0, sumRight = 0.0, sumProduct = 0.0, sumMono = 0.0;
    };
}
