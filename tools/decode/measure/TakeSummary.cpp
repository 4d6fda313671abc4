// SPDX-License-Identifier: GPL-3.0-or-later
#include "TakeSummary.h"

#include <cmath>
#include <cstring>
#include <tuple>

namespace decode
{
    namespace
    {
        double decibelsOf (double power) noexcept
        {
            // NaN, zero and negative power give minus infinity, so every comparison against a
            // floor or gate fails for them.
            return power > 0.0 ? 10.0 * std::log10 (power) : -HUGE_VAL;
        }
    } // namespace

    bool TakeSummary::Point::isQuiet() const noexcept
    {
        return frames == 0 || decibelsOf (std::max (left, right) / (double) frames) < quietBelowDecibels;
    }

    void TakeSummary::Point::absorb (const Point& next) noexcept
    {
        // Extremes widen and sums add, so the merged point stands for both stretches as one.
        minLeft = std::min (minLeft, next.minLeft);
        maxLeft = std::max (maxLeft, next.maxLeft);
        minRight = std::min (minRight, next.minRight);
        maxRight = std::max (maxRight, next.maxRight);
        left += next.left;
        right += next.right;
        product += next.product;
        mid += next.mid;
        side += next.side;
        maxShortTerm = std::max (maxShortTerm, next.maxShortTerm);
        frames += next.frames;
    }

    std::optional<double> TakeSummary::Point::correlation() const noexcept
    {
        if (isQuiet() || left <= 0.0 || right <= 0.0)
            return std::nullopt;

        // The ratio is clamped because rounding can carry it just past ±1. A silent channel has
        // already returned empty instead of dividing by zero.
        return std::clamp (product / std::sqrt (left * right), -1.0, 1.0);
    }

    std::optional<double> TakeSummary::Point::sideMinusMid() const noexcept
    {
        if (isQuiet() || mid <= 0.0 || side <= 0.0)
            return std::nullopt;

        return decibelsOf (side / mid);
    }

    // Measures levels are compared with >=, so each level also builds the parts of the levels
    // below it. A block is a tenth of a second, at least one frame: 4800 frames at 48 kHz.
    TakeSummary::TakeSummary (double rate, int maxFramesPerCall, Measures what, SampleCoding coding) :
        sampleRate (rate), measures (what), storedAs { 2, coding.bitsPerSample, coding.isFloat },
        meter (what >= Measures::loudness ? std::make_unique<LoudnessMeter> (rate) : nullptr),
        framesPerBlock (std::max (1, (int) std::lround (rate / 10.0))),
        levels (what >= Measures::figures ? (size_t) ((20.0 - levelFloor) / levelStep) : 0),
        goniometer (what >= Measures::pictures ? std::make_unique<Goniometer>() : nullptr),
        finiteOutput (what >= Measures::pictures ? 2 : 0, maxFramesPerCall)
    {
        // The stored copy exists only with a meter, since only the meter reads it. Both buffers
        // hold maxFramesPerCall frames, the most one call may pass.
        if (meter != nullptr)
            storedOutput.setSize (2, maxFramesPerCall);

        if (what >= Measures::pictures)
            points.reserve ((size_t) maxPoints);
    }

    namespace
    {
        /** Whether every sample is a number: an exponent of all ones is an infinity or a NaN.
            Integers, so that the loop runs on a vector unit. */
        bool allNumbers (const float* samples, int numFrames) noexcept
        {
            uint32_t nonNumbers = 0;

            for (int i = 0; i < numFrames; ++i)
            {
                uint32_t bits;
                std::memcpy (&bits, samples + i, sizeof (bits));
                // Flags are ORed in rather than returned at the first non-number, which leaves the
                // loop without a branch. An all-ones exponent covers infinities and NaNs alike.
                nonNumbers |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
            }

            return nonNumbers == 0;
        }

        /** The samples with what is no number silenced, into `to`. */
        void silenceNonNumbers (const float* from, float* to, int numFrames) noexcept
        {
            for (int i = 0; i < numFrames; ++i)
                to[i] = std::isfinite (from[i]) ? from[i] : 0.0f;
        }
    } // namespace

    // Writes the stored form of these frames into `stored` and feeds only the true peaks. The
    // windows are fed later by the second add, which must be given the same buffers and frames.
    void TakeSummary::measureAhead (const float* left, const float* right, float* const* stored, int numFrames)
    {
        if (meter == nullptr)
            return;

        const float* decoded[] { left, right };

        // The loudness of what the file holds: clipped and rounded as the writer stores it (what
        // is no number becomes silence or full scale), and read back as any reader of the file
        // reads it. A file of floats holds the decode as it is, whose non-numbers would stay in
        // the meters' filters for good: they are measured as silence.
        if (storedAs.isFloat)
        {
            for (int channel = 0; channel < 2; ++channel)
                silenceNonNumbers (decoded[channel], stored[channel], numFrames);
        }
        else
        {
            quantiseSamples (storedAs, decoded, stored, numFrames);
        }

        meter->addTruePeaks (stored[0], stored[1], numFrames);
    }

    void TakeSummary::add (const float* mid, const float* side, const float* left, const float* right, int numFrames)
    {
        // Uses the summary's own buffer, so numFrames must not exceed maxFramesPerCall. Without a
        // meter, measureAhead returns at once and stored is never read.
        auto* const stored = storedOutput.getArrayOfWritePointers();
        measureAhead (left, right, stored, numFrames);
        add (mid, side, left, right, stored, numFrames);
    }

    void TakeSummary::add (const float* mid, const float* side, const float* left, const float* right, const float* const* stored,
                           int numFrames)
    {
        if (goniometer != nullptr)
        {
            const float* finite[] { left, right };

            // Each channel is tested first so that the usual all-number input is passed on as it
            // is; only a channel holding a non-number is copied, silenced, into finiteOutput.
            for (int channel = 0; channel < 2; ++channel)
            {
                if (! allNumbers (finite[channel], numFrames))
                {
                    silenceNonNumbers (finite[channel], finiteOutput.getWritePointer (channel), numFrames);
                    finite[channel] = finiteOutput.getReadPointer (channel);
                }
            }

            goniometer->add (finite[0], finite[1], numFrames);
        }

        // Block by block, so that each 100 ms step of the report's figures ends where its block does.
        for (int i = 0; i < numFrames;)
        {
            // With 4800-frame blocks, 4000 frames already in the block and a call of 2048, the
            // first pass takes 800 and ends the block, and the second takes 1248.
            const auto n = (int) std::min<int64_t> (numFrames - i, framesPerBlock - block.frames);

            // The meter's step is rounded from the rate just as framesPerBlock is, so its windows
            // reach each 100 ms step as this block ends. finishBlock therefore reads the
            // short-term value of exactly this block.
            if (meter != nullptr)
                meter->addToWindows (stored[0] + i, stored[1] + i, n);

            addBlockPart (mid + i, side + i, left + i, right + i, n);
            i += n;

            if (block.frames == framesPerBlock)
                finishBlock();
        }
    }

    void TakeSummary::addBlockPart (const float* mid, const float* side, const float* left, const float* right, int numFrames)
    {
        const auto output = LevelSums::of (left, right, numFrames);

        // The first part of a block sets its extremes outright, since the reset block holds zeros
        // that min and max would otherwise keep.
        if (block.frames == 0)
        {
            std::tie (block.minLeft, block.maxLeft, block.minRight, block.maxRight) =
                std::tuple { output.minA, output.maxA, output.minB, output.maxB };
        }
        else
        {
            block.minLeft = std::min (block.minLeft, output.minA);
            block.maxLeft = std::max (block.maxLeft, output.maxA);
            block.minRight = std::min (block.minRight, output.minB);
            block.maxRight = std::max (block.maxRight, output.maxB);
        }

        block.left += output.aa;
        block.right += output.bb;
        block.product += output.ab;
        totals.add (output);

        // The input is as read, and may hold what is no number.
        if (measuring (Measures::figures))
        {
            const auto input = LevelSums::of (mid, side, numFrames);
            block.mid += input.aa;
            block.side += input.bb;
        }

        block.frames += numFrames;
        frames += numFrames;
    }

    void TakeSummary::finish()
    {
        // The last, shorter block is ended before the meter is freed, because finishBlock reads
        // the meter's short-term value. The results are then kept in finalLoudness and density.
        if (block.frames > 0)
            finishBlock();

        if (meter != nullptr)
        {
            meter->finish();
            finalLoudness = meter->result();
            meter.reset();
        }

        finiteOutput.setSize (0, 0);
        storedOutput.setSize (0, 0);

        if (goniometer != nullptr)
        {
            density = goniometer->finish();
            goniometer.reset();
        }
    }

    float TakeSummary::getPeak (int channel) const noexcept
    {
        return channel == 0 ? std::max (std::abs (totals.minA), std::abs (totals.maxA))
                            : std::max (std::abs (totals.minB), std::abs (totals.maxB));
    }

    std::optional<double> TakeSummary::correlation() const noexcept
    {
        if (! (totals.aa > 0.0 && totals.bb > 0.0))
            return std::nullopt;

        return std::clamp (totals.ab / std::sqrt (totals.aa * totals.bb), -1.0, 1.0);
    }

    std::optional<double> TakeSummary::monoCompatibility() const noexcept
    {
        const auto louder = std::max (totals.aa, totals.bb);

        if (! (louder > 0.0))
            return std::nullopt;

        // With energy in a channel but none in the mean term, the result is minus infinity rather
        // than empty.
        return totals.mean > 0.0 ? 10.0 * std::log10 (totals.mean / louder) : -HUGE_VAL;
    }

    void TakeSummary::finishBlock()
    {
        if (measuring (Measures::figures))
        {
            if (const auto shortTerm = meter->shortTermNow())
                block.maxShortTerm = *shortTerm;

            // Side against Mid, by the level of the input pair.
            if (const auto level = decibelsOf ((block.mid + block.side) / (double) block.frames); level >= levelFloor)
            {
                // Truncation picks the cell whose lower edge is at or under the level; levels
                // above the top cell are clamped into it.
                auto& cell = levels[(size_t) std::clamp ((int) ((level - levelFloor) / levelStep), 0, (int) levels.size() - 1)];
                cell.mid += block.mid;
                cell.side += block.side;
                cell.energy += (block.mid + block.side) / (double) block.frames;
                cell.blocks++;
            }

            countNegativeCorrelation (block);
        }

        if (measuring (Measures::pictures))
            addToSeries (block);

        block = {};
    }

    void TakeSummary::countNegativeCorrelation (const Point& finished)
    {
        // A quiet stretch neither ends a run of negative correlation nor lengthens it.
        const auto correlation = finished.correlation();

        if (! correlation.has_value())
            return;

        if (*correlation >= 0.0)
        {
            negativeRun = 0.0;
            return;
        }

        // frames already includes this block, so its start is frames less the block's own. At 48
        // kHz, a 4800-frame block ending at frame 96000 starts 1.9 s in. Quiet blocks inside a run
        // add no length but keep its start.
        if (negativeRun == 0.0)
            negativeRunStart = (double) (frames - finished.frames) / sampleRate;

        negativeRun += (double) finished.frames / sampleRate;

        if (negativeRun > longestNegative)
        {
            longestNegative = negativeRun;
            longestNegativeStart = negativeRunStart;
        }
    }

    void TakeSummary::addToSeries (const Point& finished)
    {
        // When the series is full, every two points become one.
        if (blocksInPoint == 0)
            points.push_back (finished);
        else
            points.back().absorb (finished);

        // A point takes in blocksPerPoint blocks before the series is checked for fullness.
        if (++blocksInPoint < blocksPerPoint)
            return;

        blocksInPoint = 0;

        if ((int) points.size() < maxPoints)
            return;

        // Pairs merge in place: entry i is written from entries 2i and 2i+1, which are never
        // behind it, so nothing unread is overwritten. Afterwards each point spans twice as many
        // blocks.
        for (size_t i = 0; i < points.size() / 2; ++i)
        {
            auto merged = points[2 * i];
            merged.absorb (points[2 * i + 1]);
            points[i] = merged;
        }

        points.resize (points.size() / 2);
        blocksPerPoint *= 2;
    }

    std::optional<double> TakeSummary::sideMinusMid() const
    {
        double energy = 0.0;
        int64_t blocks = 0;

        for (const auto& cell : levels)
        {
            energy += cell.energy;
            blocks += cell.blocks;
        }

        if (blocks == 0)
            return std::nullopt;

        // The gate is 20 dB under the mean of all binned blocks' mean powers; for a mean of -30 dB
        // it is -50 dB.
        const auto gate = decibelsOf (energy / (double) blocks) - 20.0;
        double mid = 0.0, side = 0.0;

        for (size_t i = 0; i < levels.size(); ++i)
        {
            // A cell counts when its upper edge is above the gate, so a cell straddling the gate
            // is taken whole.
            if (levelFloor + levelStep * (double) (i + 1) > gate)
            {
                mid += levels[i].mid;
                side += levels[i].side;
            }
        }

        if (mid <= 0.0 || side <= 0.0)
            return std::nullopt;

        return decibelsOf (side / mid);
    }
} // namespace decode
