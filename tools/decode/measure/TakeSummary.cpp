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
            return power > 0.0 ? 10.0 * std::log10 (power) : -HUGE_VAL;
        }

        /** log2 to a few hundredths, from the float's exponent and a parabola through its mantissa:
            plenty to place a sample on the goniometer's grid, at a fraction of std::log's cost. */
        float roughLog2 (float x) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            const auto exponent = (float) ((int) ((bits >> 23) & 0xff) - 127);
            bits = (bits & 0x7fffff) | 0x3f800000;
            float m;
            std::memcpy (&m, &bits, sizeof (m));
            return exponent + (-0.34484843f * m + 2.02466578f) * m - 0.67487759f;
        }
    } // namespace

    bool TakeSummary::Point::isQuiet() const noexcept
    {
        return frames == 0 || decibelsOf (std::max (left, right) / (double) frames) < quietBelowDecibels;
    }

    void TakeSummary::Point::absorb (const Point& next) noexcept
    {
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

        return std::clamp (product / std::sqrt (left * right), -1.0, 1.0);
    }

    std::optional<double> TakeSummary::Point::sideMinusMid() const noexcept
    {
        if (isQuiet() || mid <= 0.0 || side <= 0.0)
            return std::nullopt;

        return decibelsOf (side / mid);
    }

    TakeSummary::TakeSummary (double rate, int maxFramesPerCall, Measures what, SampleCoding coding) :
        sampleRate (rate), measures (what), storedAs { 2, coding.bitsPerSample, coding.isFloat },
        meter (what >= Measures::loudness ? std::make_unique<LoudnessMeter> (rate) : nullptr),
        framesPerBlock (std::max (1, (int) std::lround (rate / 10.0))),
        levels (what >= Measures::figures ? (size_t) ((20.0 - levelFloor) / levelStep) : 0),
        goniometer (what >= Measures::pictures ? (size_t) (goniometerSize * goniometerSize) : 0, 0),
        finiteOutput (2, maxFramesPerCall)
    {
        if (meter != nullptr && ! storedAs.isFloat)
        {
            storedOutput.setSize (2, maxFramesPerCall);
            storedBytes.allocate ((size_t) (maxFramesPerCall * storedAs.bytesPerFrame() + spareBytes), true);
        }

        if (what >= Measures::pictures)
            points.reserve ((size_t) maxPoints);
    }

    void TakeSummary::add (const float* mid, const float* side, const float* left, const float* right, int numFrames)
    {
        // Samples that are no number are measured as silence: one would stay in the meters'
        // filters for good. The level sums leave them out themselves.
        const auto allFinite = [numFrames] (const float* samples)
        {
            auto finite = true;

            for (int i = 0; i < numFrames; ++i)
                finite &= std::abs (samples[i]) <= std::numeric_limits<float>::max();

            return finite;
        };

        const float* finite[] { left, right };

        if (measuring (Measures::loudness) && ! (allFinite (left) && allFinite (right)))
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                auto* to = finiteOutput.getWritePointer (channel);

                for (int i = 0; i < numFrames; ++i)
                    to[i] = std::isfinite (finite[channel][i]) ? finite[channel][i] : 0.0f;

                finite[channel] = to;
            }
        }

        // The loudness of what the file holds: clipped and rounded as the writer stores it, and
        // read back as any reader of the file reads it.
        const float* stored[] { finite[0], finite[1] };

        if (measuring (Measures::loudness) && ! storedAs.isFloat)
        {
            encodeSamples (storedAs, finite, storedBytes.getData(), numFrames);
            decodeSamples (storedAs, storedBytes.getData(), storedOutput.getArrayOfWritePointers(), numFrames);
            stored[0] = storedOutput.getReadPointer (0);
            stored[1] = storedOutput.getReadPointer (1);
        }

        if (measuring (Measures::pictures))
            addToGoniometer (finite[0], finite[1], numFrames);

        for (int i = 0; i < numFrames;)
        {
            const auto n = (int) std::min<int64_t> (numFrames - i, framesPerBlock - block.frames);

            if (meter != nullptr)
                meter->add (stored[0] + i, stored[1] + i, n);

            addBlockPart (mid + i, side + i, left + i, right + i, n);
            i += n;

            if (block.frames == framesPerBlock)
                finishBlock();
        }
    }

    void TakeSummary::addBlockPart (const float* mid, const float* side, const float* left, const float* right, int numFrames)
    {
        const auto output = LevelSums::of (left, right, numFrames);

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
        storedBytes.free();

        if (goniometer.empty())
            return;

        // The density on a log scale, so that where a take mostly sits and where it strays both
        // show.
        const auto most = std::log1p ((double) *std::max_element (goniometer.begin(), goniometer.end()));
        density.resize (goniometer.size());

        for (size_t i = 0; i < goniometer.size(); ++i)
            density[i] =
                goniometer[i] == 0
                    ? 0
                    : (uint8_t) std::max (1L, std::lround (255.0 * std::log1p ((double) goniometer[i]) / most));

        goniometer = {};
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

        if (++blocksInPoint < blocksPerPoint)
            return;

        blocksInPoint = 0;

        if ((int) points.size() < maxPoints)
            return;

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

        const auto gate = decibelsOf (energy / (double) blocks) - 20.0;
        double mid = 0.0, side = 0.0;

        for (size_t i = 0; i < levels.size(); ++i)
        {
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

    void TakeSummary::addToGoniometer (const float* left, const float* right, int numFrames) noexcept
    {
        constexpr auto half = (float) goniometerSize * 0.5f;
        constexpr auto floorPower = 1.0e-6f; // goniometerFloorDecibels
        constexpr auto decibelsPerOctaveOfPower = 3.0103f;

        for (int i = 0; i < numFrames; ++i)
        {
            const auto m = 0.5f * (left[i] + right[i]), s = 0.5f * (left[i] - right[i]);
            const auto power = m * m + s * s;

            if (! (power > floorPower))
                continue;

            // Polar: the angle as it is, the distance from the centre by level, so that quiet and
            // loud takes read on the same grid.
            const auto decibels = std::min (0.0f, roughLog2 (power) * decibelsPerOctaveOfPower);
            const auto radius = (half - 0.5f) * (1.0f - decibels / (float) goniometerFloorDecibels) / std::sqrt (power);
            const auto x = (int) (half - s * radius), y = (int) (half - m * radius);
            auto& cell = goniometer[(size_t) (std::clamp (y, 0, goniometerSize - 1) * goniometerSize
                                              + std::clamp (x, 0, goniometerSize - 1))];

            // Counts halve together before any could overflow, which keeps the picture as it is.
            if (++cell == 0x80000000u)
                for (auto& c : goniometer)
                    c /= 2;
        }
    }
} // namespace decode
