// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LoudnessMeter.h"
#include "SecondThread.h"
#include "TakeMetadata.h"

#include <vector>

namespace decode
{
    /** Everything the reports say about one decoded take, filled as its audio streams past and
        read by the writers once it is done. Its size is fixed by the sample rate alone, whatever
        the length of the take: the series for the pictures halve their resolution as they fill. */
    class TakeSummary final
    {
    public:
        /** Stretches whose level stays below this (RMS of the louder output channel) count as
            quiet: their correlation says nothing and the pictures grey them. */
        static constexpr double quietBelowDecibels = -60.0;

        /** The most points a time series holds; between half this and this once a take is long. */
        static constexpr int maxPoints = 512;

        /** The goniometer's grid, in cells across and up. */
        static constexpr int goniometerSize = 192;

        /** The level at the goniometer's centre; its edge is full scale. */
        static constexpr double goniometerFloorDecibels = -60.0;

        /** One stretch of the take: its output's extremes and energies, its input pair's energies
            and its loudest short-term loudness. */
        struct Point
        {
            float minLeft = 0, maxLeft = 0, minRight = 0, maxRight = 0;
            double left = 0, right = 0, product = 0, mid = 0, side = 0; // sums of squares and of L·R
            double maxShortTerm = -HUGE_VAL;                            // LUFS
            int64_t frames = 0;

            /** Takes in the stretch that follows this one. */
            void absorb (const Point& next) noexcept;

            bool isQuiet() const noexcept;
            std::optional<double> correlation() const noexcept;
            std::optional<double> sideMinusMid() const noexcept;
        };

        TakeSummary (double sampleRate, int maxFramesPerCall);

        /** The input's Mid and Side as read, and the left and right they decoded to. */
        void add (const float* mid, const float* side, const float* left, const float* right, int numFrames);

        /** Ends the take after its last add(): its last stretch goes into the figures, and the
            meters' working memory is let go, so that a batch of hundreds of takes keeps only
            what its reports read. */
        void finish();

        /** Measures on a second thread too, while the calling thread does the rest, for a take
            that has a core to spare; finish() stops that thread. */
        void measureOnTwoThreads();

        /** What the file says about the take, known in full only once a stream has ended. */
        void setMetadata (TakeMetadata newMetadata) { metadata = std::move (newMetadata); }

        //==============================================================================
        const TakeMetadata& getMetadata() const noexcept { return metadata; }
        double getSampleRate() const noexcept { return sampleRate; }
        int64_t getFrames() const noexcept { return frames; }
        Loudness getLoudness() const { return meter != nullptr ? meter->result() : finalLoudness; }

        /** The Side level against the Mid level of the input, in dB, over the take less its
            pauses (100 ms stretches more than 20 dB below the take's mean or below -70 dBFS);
            empty when nothing is left or the Mid is silent. */
        std::optional<double> sideMinusMid() const;

        /** The longest run of negative correlation, quiet stretches not counted, and where it
            starts, in seconds. */
        double longestNegativeCorrelation() const noexcept { return longestNegative; }
        double longestNegativeCorrelationStart() const noexcept { return longestNegativeStart; }

        /** The series, oldest first, each point secondsPerPoint() long but maybe the last. */
        const std::vector<Point>& getPoints() const noexcept { return points; }
        double secondsPerPoint() const noexcept { return (double) blocksPerPoint * framesPerBlock / sampleRate; }

        /** The goniometer once the take is finished: how many samples fell in each cell, row by
            row from the top (Mid up, left to the left), on a log scale from 0 (none) to 255 (the
            most of any cell). */
        const std::vector<uint8_t>& getGoniometerDensity() const noexcept { return density; }

    private:
        void finishBlock();
        void addToGoniometer (const float* left, const float* right, int numFrames) noexcept;

        const double sampleRate;
        TakeMetadata metadata;
        std::unique_ptr<LoudnessMeter> meter; // until finish()
        Loudness finalLoudness;
        const int framesPerBlock;
        int64_t frames = 0;

        Point block; // the 100 ms in progress

        // Side against Mid: the blocks' energies gathered by level, 0.5 dB a cell from -70 dBFS.
        struct LevelCell
        {
            double mid = 0, side = 0, energy = 0;
            int64_t blocks = 0;
        };
        static constexpr double levelFloor = -70.0, levelStep = 0.5;
        std::vector<LevelCell> levels;

        double negativeRun = 0, negativeRunStart = 0, longestNegative = 0, longestNegativeStart = 0;

        std::vector<Point> points;
        int blocksPerPoint = 1, blocksInPoint = 0;

        std::vector<uint32_t> goniometer; // until finish()
        std::vector<uint8_t> density;
        juce::AudioBuffer<float> finiteOutput; // a piece's output with what is no number silenced

        std::unique_ptr<SecondThread> secondThread; // last: it stops before what it uses goes
    };
} // namespace decode
