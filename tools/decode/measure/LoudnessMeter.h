// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TruePeakMeter.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace decode
{
    /** A decoded stereo take's loudness, to BS.1770-4 and EBU R 128. A figure the take cannot
        give (silence, or too short for its window) is empty, never a number. */
    struct Loudness
    {
        std::optional<double> integrated, range, maxMomentary, maxShortTerm; // LUFS, LU
        std::array<double, 2> truePeak{ -HUGE_VAL, -HUGE_VAL };              // dBTP, L and R
        int truePeakOversampling = 4;                                        // 1: not oversampled
    };

    /** Measures a left/right pair as it streams past, in memory that stays the same however long
        the take: each channel's true peak, and a K-weighting followed sample by sample through
        sums over the momentary (400 ms) and short-term (3 s) windows kept exactly as samples come
        and go. From those come the windows' maxima, the integrated loudness from gating blocks
        summed exactly by level, and the loudness range from a short-term value every 100 ms. */
    class LoudnessMeter final
    {
    public:
        explicit LoudnessMeter (double sampleRate);
        ~LoudnessMeter();

        /** The next frames of the take, in stretches of any length, to each of the two parts of
            the meter, which may run on two threads: the true peaks and the windows. They must be
            numbers. */
        void addTruePeaks (const float* left, const float* right, int numFrames);
        void addToWindows (const float* left, const float* right, int numFrames);

        /** Ends the take, after its last frames. */
        void finish();

        /** The short-term loudness of the window that ends at the last 100 ms step, in LUFS;
            empty before 3 s or in digital silence. */
        std::optional<double> shortTermNow() const noexcept;

        /** The frames in 100 ms, the step at which shortTermNow() changes. */
        int framesPer100ms() const noexcept { return step; }

        Loudness result() const;

    private:
        /** Left and right in the two lanes of one vector, each lane computed as a double alone
            would be. */
        using Pair = double __attribute__ ((vector_size (16)));

        /** One biquad of the K-weighting for both channels at once, in direct form I: the
            feedback waits on one product and one subtraction a sample, which sets the pace of
            the whole meter. */
        struct Biquad
        {
            double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
            Pair x1 {}, x2 {}, y1 {}, y2 {};

            Pair process (Pair x) noexcept
            {
                const Pair forward = (b0 * x + b1 * x1) + b2 * x2;
                const Pair y = (forward - a2 * y2) - a1 * y1;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                return y;
            }
        };

        /** The sum of the last `length` weighted energies and the largest it has been. */
        struct SlidingSum
        {
            int length = 0, sinceFresh = 0;
            double sum = 0.0, max = -1.0;
        };

        /** Loudness values above the absolute gate of -70 LUFS, gathered by level in cells of
            0.01 LU with their energies summed exactly: what gating and ranking need of a take of
            any length. */
        struct LevelCells
        {
            static constexpr double floor = -70.0, width = 0.01;
            std::vector<double> energies = std::vector<double> ((size_t) ((30.0 - floor) / width));
            std::vector<int64_t> counts = std::vector<int64_t> (energies.size());

            void add (double meanSquare);
            size_t firstAboveRelativeGate (double gateBelowMean) const;
            double loudnessOf (size_t index) const noexcept;
        };

        std::array<TruePeakMeter, 2> truePeaks;
        std::array<Biquad, 2> kWeighting;                // a shelf, then a high pass
        std::vector<float> history;                      // the last 3 s of weighted energies, a ring
        size_t writeIndex = 0;
        int64_t framesSeen = 0;
        int step, sinceStep = 0;
        SlidingSum momentary, shortTerm;
        double shortTermAtStep = -1.0;

        LevelCells gatingBlocks, shortTermValues;
    };
} // namespace decode
