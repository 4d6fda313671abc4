// SPDX-License-Identifier: GPL-3.0-or-later
#include "TakeSummary.h"

#include <cmath>
#include <cstring>

namespace decode
{
    namespace
    {
        double decibelsOf (double power) noexcept
        {
            // The power is taken as a ratio, so 0.01 gives -20 dB. Zero or negative power gives
            // -infinity, which fails every ">=" threshold and every isfinite check.
            return power > 0.0 ? 10.0 * std::log10 (power) : -HUGE_VAL;
        }

        /** log2 to a few hundredths, from the float's exponent and a parabola through its mantissa:
            plenty to place a sample on the goniometer's grid, at a fraction of std::log's cost. */
        float roughLog2 (float x) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));
            // The exponent field minus its bias gives the whole part.
            const auto exponent = (float) ((int) ((bits >> 23) & 0xff) - 127);
            // The exponent field is forced to the bias, so m holds the mantissa as a value in [1,
            // 2) for the polynomial.
            bits = (bits & 0x7fffff) | 0x3f800000;
            float m;
            std::memcpy (&m, &bits, sizeof (m));
            return exponent + (-0.34484843f * m + 2.02466578f) * m - 0.67487759f;
        }
    } // namespace

    bool TakeSummary::Point::isQuiet() const noexcept
    {
        // A point with no frames counts as quiet. Otherwise the louder channel's mean power per
        // frame is compared against the threshold.
        return frames == 0 || decibelsOf (std::max (left, right) / (double) frames) < quietBelowDecibels;
    }

    // Min and max merge, and the energy sums and frame counts add. The merged point then reads as
    // if it had been measured over both spans at once.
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

        // Correlation is the channel product over the geometric mean of the energies, without
        // removing the means. Identical channels give 1, and L = -R gives -1. The clamp keeps
        // rounding inside that range.
        return std::clamp (product / std::sqrt (left * right), -1.0, 1.0);
    }

    std::optional<double> TakeSummary::Point::sideMinusMid() const noexcept
    {
        if (isQuiet() || mid <= 0.0 || side <= 0.0)
            return std::nullopt;

        // This is a ratio of summed energies: side energy a tenth of mid gives -10 dB.
        return decibelsOf (side / mid);
    }

    // framesPerBlock is the meter's 100 ms step, so each block ends where shortTermNow() moves.
    // levels has cells of levelStep from levelFloor up to +20 dB. finiteOutput holds cleaned
    // copies of up to maxFramesPerCall frames.
    TakeSummary::TakeSummary (double rate, int maxFramesPerCall) :
        sampleRate (rate), meter (std::make_unique<LoudnessMeter> (rate)), framesPerBlock (meter->framesPer100ms()),
        levels ((size_t) ((20.0 - levelFloor) / levelStep)), goniometer ((size_t) (goniometerSize * goniometerSize), 0),
        finiteOutput (2, maxFramesPerCall)
    {
        // Points are halved as soon as they reach maxPoints, so this one reserve covers the whole
        // take.
        points.reserve ((size_t) maxPoints);
    }

    void TakeSummary::measureOnTwoThreads()
    {
        // This is called before the first add(). The thread is created once; later calls keep it.
        if (secondThread == nullptr)
            secondThread = std::make_unique<SecondThread>();
    }

    void TakeSummary::add (const float* mid, const float* side, const float* left, const float* right, int numFrames)
    {
        // Samples that are no number are measured as silence: one would stay in the meters'
        // filters for good.
        const auto allFinite = [numFrames] (const float* samples)
        {
            // A NaN fails the "<=" and infinity exceeds the largest float, so both clear finite.
            auto finite = true;

            for (int i = 0; i < numFrames; ++i)
                finite &= std::abs (samples[i]) <= std::numeric_limits<float>::max();

            return finite;
        };

        if (! allFinite (left) || ! allFinite (right))
        {
            // Only L and R are replaced. Mid and side are screened sample by sample below.
            for (auto [from, to] : { std::pair{ left, finiteOutput.getWritePointer (0) },
                                     std::pair{ right, finiteOutput.getWritePointer (1) } })
                for (int i = 0; i < numFrames; ++i)
                    to[i] = std::isfinite (from[i]) ? from[i] : 0.0f;

            left = finiteOutput.getReadPointer (0);
            right = finiteOutput.getReadPointer (1);
        }

        // aside captures the cleaned pointers, if any. It reads L and R alongside this thread,
        // which also only reads them.
        const auto aside = [this, left, right, numFrames]
        {
            meter->addTruePeak (0, left, numFrames);
            addToGoniometer (left, right, numFrames);
        };

        if (secondThread != nullptr)
            secondThread->start (aside);
        else
            aside();

        // The right channel's true peak runs here while the left channel's runs aside, one channel
        // per thread.
        meter->addTruePeak (1, right, numFrames);

        for (int i = 0; i < numFrames;)
        {
            // n stops at the current block's end. For example, with 4800 frames per block, 4000
            // already held and 1024 given, n is 800; the block is finished, and the next pass
            // takes the other 224.
            const auto n = (int) std::min<int64_t> (numFrames - i, framesPerBlock - block.frames);
            meter->addToWindows (left + i, right + i, n);
            auto& b = block;

            // The block's first frame seeds min and max, so the defaults never count as samples.
            if (b.frames == 0)
            {
                b.minLeft = b.maxLeft = left[i];
                b.minRight = b.maxRight = right[i];
            }

            double l2 = 0, r2 = 0, lr = 0, m2 = 0, s2 = 0;

            for (int k = i; k < i + n; ++k)
            {
                const auto l = (double) left[k], r = (double) right[k];
                b.minLeft = std::min (b.minLeft, left[k]);
                b.maxLeft = std::max (b.maxLeft, left[k]);
                b.minRight = std::min (b.minRight, right[k]);
                b.maxRight = std::max (b.maxRight, right[k]);
                l2 += l * l;
                r2 += r * r;
                lr += l * r;
            }

            // A non-finite mid or side sample is left out of both sums, but its frame still
            // counts.
            for (int k = i; k < i + n; ++k)
            {
                // The input is as read, and may hold what is no number.
                const auto m = (double) mid[k], s = (double) side[k];

                if (std::isfinite (m) && std::isfinite (s))
                {
                    m2 += m * m;
                    s2 += s * s;
                }
            }

            b.left += l2;
            b.right += r2;
            b.product += lr;
            b.mid += m2;
            b.side += s2;
            b.frames += n;
            frames += n;
            i += n;

            // The meter has been fed exactly to the block's end, so shortTermNow() in
            // finishBlock() belongs to this block.
            if (b.frames == framesPerBlock)
                finishBlock();
        }

        // This waits before returning, because the caller's buffers and finiteOutput may change
        // once add() returns.
        if (secondThread != nullptr)
            secondThread->finish();
    }

    void TakeSummary::finish()
    {
        // The second thread is joined first, so no aside work can still touch the goniometer.
        secondThread.reset();

        // A partial last block is still recorded as a shorter point.
        if (block.frames > 0)
            finishBlock();

        // After the meter and the scratch buffers are dropped, add() must not be called again.
        finalLoudness = meter->result();
        meter.reset();
        finiteOutput.setSize (0, 0);

        // The density on a log scale, so that where a take mostly sits and where it strays both
        // show.
        const auto most = std::log1p ((double) *std::max_element (goniometer.begin(), goniometer.end()));
        density.resize (goniometer.size());

        // Density scales logarithmically: with a maximum of 1000, a count of 1 gives 255 *
        // log1p(1) / log1p(1000), about 26. Any nonzero count gives at least 1, so a single sample
        // still shows.
        for (size_t i = 0; i < goniometer.size(); ++i)
            density[i] =
                goniometer[i] == 0
                    ? 0
                    : (uint8_t) std::max (1L, std::lround (255.0 * std::log1p ((double) goniometer[i]) / most));

        // The raw counts are freed; only the 8-bit density stays.
        goniometer = {};
    }

    void TakeSummary::finishBlock()
    {
        const auto seconds = (double) block.frames / sampleRate;
        // start is the block's first frame in seconds, since frames already includes this block.
        const auto start = (double) (frames - block.frames) / sampleRate;

        // Before 3 s or in silence, the block keeps its default short-term value, which the
        // loudness plot draws as a gap.
        if (const auto shortTerm = meter->shortTermNow())
            block.maxShortTerm = *shortTerm;

        // Side against Mid, by the level of the input pair.
        if (const auto level = decibelsOf ((block.mid + block.side) / (double) block.frames); level >= levelFloor)
        {
            auto& cell =
                levels[(size_t) std::clamp ((int) ((level - levelFloor) / levelStep), 0, (int) levels.size() - 1)];
            cell.mid += block.mid;
            cell.side += block.side;
            // Each block adds its mean power once, so the total energy over blocks is the mean
            // block power the gate uses.
            cell.energy += (block.mid + block.side) / (double) block.frames;
            cell.blocks++;
        }

        // A quiet stretch neither ends a run of negative correlation nor lengthens it.
        if (const auto correlation = block.correlation())
        {
            if (*correlation < 0.0)
            {
                // A run's start is taken from its first negative block.
                if (negativeRun == 0.0)
                    negativeRunStart = start;

                negativeRun += seconds;

                // The longest run so far is kept with its start time, so a later equal run does
                // not replace it.
                if (negativeRun > longestNegative)
                {
                    longestNegative = negativeRun;
                    longestNegativeStart = negativeRunStart;
                }
            }
            else
            {
                negativeRun = 0.0;
            }
        }

        // Into the series; when it is full, every two points become one.
        if (blocksInPoint == 0)
            points.push_back (block);
        else
            points.back().absorb (block);

        if (++blocksInPoint == blocksPerPoint)
        {
            blocksInPoint = 0;

            // When full, pairs 2i and 2i+1 become point i, and from then on blocks go twice as
            // many to a point. Each pair is read before it is overwritten, because 2i is never
            // less than i.
            if ((int) points.size() == maxPoints)
            {
                for (size_t i = 0; i < points.size() / 2; ++i)
                {
                    auto merged = points[2 * i];
                    merged.absorb (points[2 * i + 1]);
                    points[i] = merged;
                }

                points.resize (points.size() / 2);
                blocksPerPoint *= 2;
            }
        }

        // The block is reset, so the next frame seeds min and max afresh.
        block = {};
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

        // The gate is relative, 20 dB below the mean block level. For example, a mean of -30 dB
        // gates at -50 dB.
        const auto gate = decibelsOf (energy / (double) blocks) - 20.0;
        double mid = 0.0, side = 0.0;

        for (size_t i = 0; i < levels.size(); ++i)
        {
            // A cell counts in full if its upper edge is above the gate, even when part of it lies
            // below.
            if (levelFloor + levelStep * (double) (i + 1) > gate)
            {
                mid += levels[i].mid;
                side += levels[i].side;
            }
        }

        // If the gated blocks hold no mid or no side energy, there is no ratio to give.
        if (mid <= 0.0 || side <= 0.0)
            return std::nullopt;

        return decibelsOf (side / mid);
    }

    void TakeSummary::addToGoniometer (const float* left, const float* right, int numFrames) noexcept
    {
        constexpr auto half = (float) goniometerSize * 0.5f;
        constexpr auto floorPower = 1.0e-6f; // goniometerFloorDecibels
        // 10·log10(2) turns a log2 of power into decibels.
        constexpr auto decibelsPerOctaveOfPower = 3.0103f;

        for (int i = 0; i < numFrames; ++i)
        {
            // Mid and side are half the sum and half the difference. They are the axes the picture
            // uses: Mid up and Side across.
            const auto m = 0.5f * (left[i] + right[i]), s = 0.5f * (left[i] - right[i]);
            const auto power = m * m + s * s;

            // Written as a negation, this also skips NaN power, along with anything at or below
            // the floor.
            if (! (power > floorPower))
                continue;

            // Polar: the angle as it is, the distance from the centre by level, so that quiet and
            // loud takes read on the same grid.
            const auto decibels = std::min (0.0f, roughLog2 (power) * decibelsPerOctaveOfPower);
            // Dividing by the sample's own magnitude keeps only its direction. Scaling it by the
            // level rule then places 0 dB at the edge and the floor at the centre, whatever the
            // take's overall level.
            const auto radius = (half - 0.5f) * (1.0f - decibels / (float) goniometerFloorDecibels) / std::sqrt (power);
            // Positive S goes left and positive M goes up, so a left-only signal lands on the
            // upper-left diagonal.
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
