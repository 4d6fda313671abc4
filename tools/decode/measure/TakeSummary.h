// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Goniometer.h"
#include "LevelSums.h"
#include "LoudnessMeter.h"
#include "SampleCoding.h"
#include "TakeMetadata.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace decode
{
    /** How much a decode measures of a take, chosen by what will read it; each takes in the
        ones before it. */
    enum class Measures
    {
        levels,   // the output's peaks, overs, correlation and mono compatibility: every decode
        loudness, // and the loudness and true peak of the output as its file holds it: for bext
        figures,  // and the input's Side against Mid and the runs of negative correlation: a CSV
        pictures  // and the series and the goniometer that the page draws
    };

    /** Everything a decode measures of one take, filled as its audio streams past and read by
        the decoder and the reports once it is done: the one place where a take is measured. Its
        size is fixed by the sample rate alone, whatever the length of the take: the series for
        the pictures halve their resolution as they fill. */
    class TakeSummary final
    {
    public:
        /** Stretches whose level stays below this (RMS of the louder output channel) count as
            quiet: their correlation says nothing and the pictures grey them. */
        static constexpr double quietBelowDecibels = -60.0;

        /** The most points a time series holds; between half this and this once a take is long. */
        static constexpr int maxPoints = 512;

        /** The goniometer's grid, in cells across and up, and the level at its centre. */
        static constexpr int goniometerSize = Goniometer::size;
        static constexpr double goniometerFloorDecibels = Goniometer::floorDecibels;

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

        /** A summary of what `measures` asks for. Loudness and true peak are measured on the
            output as a file of `storedAs` holds it, clipped and rounded to its depth; a file of
            floats holds the decode as it is. */
        TakeSummary (double sampleRate, int maxFramesPerCall, Measures measures = Measures::pictures,
                     SampleCoding storedAs = { 2, 32, true });

        /** The input's Mid and Side as read, and the left and right they decoded to. */
        void add (const float* mid, const float* side, const float* left, const float* right, int numFrames);

        /** The same in two parts, for a decode that reads ahead on a thread of its own: that
            thread measures each piece's output as its file holds it (into `stored`, two
            channels of numFrames) and its true peak, piece by piece in order; the other thread
            then measures the rest of the piece, with what the first part stored. */
        void measureAhead (const float* left, const float* right, float* const* stored, int numFrames);
        void add (const float* mid, const float* side, const float* left, const float* right, const float* const* stored,
                  int numFrames);

        /** Ends the take after its last add(): its last stretch goes into the figures, and the
            meters' working memory is let go, so that a batch of hundreds of takes keeps only
            what its reports read. */
        void finish();

        /** What the file says about the take, known in full only once a stream has ended. */
        void setMetadata (TakeMetadata newMetadata) { metadata = std::move (newMetadata); }

        //==============================================================================
        Measures getMeasures() const noexcept { return measures; }
        const TakeMetadata& getMetadata() const noexcept { return metadata; }
        double getSampleRate() const noexcept { return sampleRate; }
        int64_t getFrames() const noexcept { return frames; }

        /** The largest magnitude of a channel of the decode (0 left, 1 right), before any file
            clips it: how far beyond full scale the decode went. */
        float getPeak (int channel) const noexcept;

        int64_t getSamplesBeyondFullScale() const noexcept { return totals.beyondFullScale; }

        /** The correlation of left and right, from -1 (opposed) to +1 (the same); empty when a
            channel is silent. */
        std::optional<double> correlation() const noexcept;

        /** The RMS level of (L + R) / 2 against the louder of L and R, in dB; -infinity when the
            two cancel out, empty for silence. */
        std::optional<double> monoCompatibility() const noexcept;

        /** The output's loudness as its file holds it; every figure empty below Measures::loudness. */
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
        bool measuring (Measures what) const noexcept { return measures >= what; }
        void addBlockPart (const float* mid, const float* side, const float* left, const float* right, int numFrames);
        void addToLoudness (const float* left, const float* right, int numFrames);
        void finishBlock();
        void countNegativeCorrelation (const Point& finished);
        void addToSeries (const Point& finished);

        const double sampleRate;
        const Measures measures;
        const SampleCoding storedAs;
        TakeMetadata metadata;
        std::unique_ptr<LoudnessMeter> meter; // until finish()
        Loudness finalLoudness;
        const int framesPerBlock;
        int64_t frames = 0;

        LevelSums totals;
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

        std::unique_ptr<Goniometer> goniometer; // until finish()
        std::vector<uint8_t> density;

        // A piece's output with what is no number silenced, and as its file stores it: the one
        // for the goniometer, the other for a caller that measures both parts at once.
        juce::AudioBuffer<float> finiteOutput, storedOutput;
    };
} // namespace decode
