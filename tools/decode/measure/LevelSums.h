// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/VectorPath.h"

#include <cstdint>

namespace decode
{
    /** A pair of channels' extremes, overs and energies over a stretch: what the correlation, the
        mono compatibility, the Side against Mid and the waveform's picture come from. Frames in
        which either sample is no number count towards no sum, and NaNs towards no extreme.

        The sums are kept in four lanes, frame i of the stretch in lane i % 4, and the lanes added
        as (0 + 1) + (2 + 3) at the end: every vector path and every processor gives the same
        bits. */
    struct LevelSums
    {
        float minA = 0, maxA = 0, minB = 0, maxB = 0;
        double aa = 0, bb = 0, ab = 0, mean = 0;   // sums of a², b², a·b and ((a + b) / 2)²
        int64_t beyondFullScale = 0;               // samples whose magnitude is above 1

        /** The sums over frames [0, numFrames) of two channels. */
        static LevelSums of (const float* a, const float* b, int numFrames,
                             tervane::VectorPath path = tervane::activeVectorPath()) noexcept;

        /** Takes in a stretch that follows this one. */
        void add (const LevelSums& next) noexcept;
    };
} // namespace decode
