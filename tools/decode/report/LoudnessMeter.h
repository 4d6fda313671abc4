// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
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
        the take. The loudness range and the true peaks come from libebur128 in its histogram
        mode. The rest follows our own K-weighting sample by sample: the momentary (400 ms) and
        short-term (3 s) maxima, because asking the library for them often enough to catch the
        loudest window would cost more than all the rest; and the integrated loudness, whose
        gating blocks are summed exactly and gathered in cells of 0.01 LU, where the library's
        histogram would move a steady tone by 0.05 LU and its exact mode keeps every block. */
    class LoudnessMeter final
    {
    public:
        /** Sets up the library's state, which writes tables shared by all states: create meters
            on one thread before their takes run on others. */
        LoudnessMeter (double sampleRate, int maxFramesPerCall);
        ~LoudnessMeter();

        void add (const float* left, const float* right, int numFrames);

        /** The short-term loudness of the window that ends at the last 100 ms step, in LUFS;
            empty before 3 s or in digital silence. */
        std::optional<double> shortTermNow() const noexcept;

        /** The frames in 100 ms, the step at which shortTermNow() changes. */
        int framesPer100ms() const noexcept { return step; }

        Loudness result() const;

        /** How many times the library oversamples for the true peak at a rate. */
        static int truePeakOversamplingAt (double sampleRate) noexcept;

    private:
        /** One biquad of the K-weighting, in transposed direct form II. */
        struct Biquad
        {
            double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

            double process (double x) noexcept
            {
                const auto y = b0 * x + z1;
                z1 = b1 * x - a1 * y + z2;
                z2 = b2 * x - a2 * y;
                return y;
            }
        };

        /** The sum of the last `length` weighted energies, kept as samples come and go and
            summed afresh once per length so that rounding cannot build up. */
        struct SlidingSum
        {
            int length = 0, sinceFresh = 0;
            double sum = 0.0, max = -1.0;
        };

        void addWeighted (double energy) noexcept;
        void addGatingBlock (double meanSquare) noexcept;

        struct Library; // libebur128's state, kept out of this header
        std::unique_ptr<Library> library;
        juce::HeapBlock<float> interleaved;
        int maxFrames;
        double rate;
        std::array<std::array<Biquad, 2>, 2> kWeighting; // per channel: shelf, then high pass
        std::vector<double> history;                     // the last 3 s of weighted energies
        size_t writeIndex = 0;
        int64_t framesSeen = 0;
        int step, sinceStep = 0;
        SlidingSum momentary, shortTerm;
        double shortTermAtStep = -1.0;

        // The gating blocks above the absolute gate, by loudness.
        static constexpr double gateFloor = -70.0, cellWidth = 0.01;
        struct Cell
        {
            double energy = 0.0;
            int64_t blocks = 0;
        };
        std::vector<Cell> cells;
    };
} // namespace decode
