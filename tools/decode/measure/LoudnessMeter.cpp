// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoudnessMeter.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <numeric>

namespace decode
{
    namespace
    {
        /** Loudness from a mean square of K-weighted samples summed over the channels. */
        double lufsOf (double meanSquare) noexcept
        {
            return -0.691 + 10.0 * std::log10 (meanSquare);
        }
    } // namespace

    LoudnessMeter::LoudnessMeter (double sampleRate) :
        truePeaks { TruePeakMeter (sampleRate), TruePeakMeter (sampleRate) },
        step (std::max (1, (int) std::lround (sampleRate / 10.0)))
    {
        // The two stages of BS.1770's K-weighting, worked out for this rate from their analogue
        // prototypes.
        Biquad shelf, highPass;
        {
            const auto k = std::tan (juce::MathConstants<double>::pi * 1681.974450955533 / sampleRate);
            const auto q = 0.7071752369554196;
            const auto vh = std::pow (10.0, 3.999843853973347 / 20.0);
            const auto vb = std::pow (vh, 0.4996667741545416);
            const auto a0 = 1.0 + k / q + k * k;
            shelf.b0 = (vh + vb * k / q + k * k) / a0;
            shelf.b1 = 2.0 * (k * k - vh) / a0;
            shelf.b2 = (vh - vb * k / q + k * k) / a0;
            shelf.a1 = 2.0 * (k * k - 1.0) / a0;
            shelf.a2 = (1.0 - k / q + k * k) / a0;
        }
        {
            const auto k = std::tan (juce::MathConstants<double>::pi * 38.13547087602444 / sampleRate);
            const auto q = 0.5003270373238773;
            const auto a0 = 1.0 + k / q + k * k;
            highPass.b0 = 1.0;
            highPass.b1 = -2.0;
            highPass.b2 = 1.0;
            highPass.a1 = 2.0 * (k * k - 1.0) / a0;
            highPass.a2 = (1.0 - k / q + k * k) / a0;
        }

        kWeighting = { shelf, highPass };

        momentary.length = (int) std::lround (sampleRate * 0.4);
        shortTerm.length = (int) std::lround (sampleRate * 3.0);
        history.assign ((size_t) shortTerm.length * 2, 0.0);
        weighted.resize ((size_t) step);
    }

    LoudnessMeter::~LoudnessMeter() = default;

    void LoudnessMeter::add (const float* left, const float* right, int numFrames)
    {
        truePeaks[0].add (left, numFrames);
        truePeaks[1].add (right, numFrames);
        addToWindows (left, right, numFrames);
    }

    void LoudnessMeter::finish()
    {
        for (auto& meter : truePeaks)
            meter.finish();
    }

    void LoudnessMeter::addToWindows (const float* left, const float* right, int numFrames)
    {
        const auto size = (int) shortTerm.length;

        for (int done = 0; done < numFrames;)
        {
            // A stretch that reaches no 100 ms step, no end of the ring and no window's first
            // filling, so that its loop has nothing to test.
            auto n = std::min ({ numFrames - done, step - sinceStep, size - (int) writeIndex });

            for (const auto* window : { &momentary, &shortTerm })
                if (framesSeen < window->length)
                    n = std::min (n, (int) (window->length - framesSeen));

            auto* energy = weighted.data();

            for (int i = 0; i < n; ++i)
            {
                const auto y = kWeighting[1].process (kWeighting[0].process (Pair { left[done + i], right[done + i] }));
                energy[i] = y[0] * y[0] + y[1] * y[1];
            }

            // The ring holds every energy twice, a ring's length apart, so that the energies
            // leaving each window lie in one run; before a window first fills they are zeros.
            auto* newest = history.data() + writeIndex;
            const auto* leavingMomentary = newest + size - momentary.length;
            auto m = momentary.sum, s = shortTerm.sum, mMax = momentary.max, sMax = shortTerm.max;
            const auto countMomentary = framesSeen >= momentary.length, countShortTerm = framesSeen >= shortTerm.length;

            for (int i = 0; i < n; ++i)
            {
                const auto e = energy[i];
                m += e - leavingMomentary[i];
                s += e - newest[i];
                newest[i] = e;
                newest[i + size] = e;
                mMax = countMomentary ? std::max (mMax, m) : mMax;
                sMax = countShortTerm ? std::max (sMax, s) : sMax;
            }

            momentary.sum = m;
            shortTerm.sum = s;
            momentary.max = mMax;
            shortTerm.max = sMax;
            writeIndex = (writeIndex + (size_t) n) % (size_t) size;
            framesSeen += n;
            sinceStep += n;
            done += n;

            // Summed afresh once per length, so that rounding cannot build up.
            for (auto* window : { &momentary, &shortTerm })
            {
                if ((window->sinceFresh += n) >= window->length)
                {
                    window->sinceFresh = 0;
                    const auto* first = history.data() + writeIndex + size - window->length;
                    window->sum = std::accumulate (first, first + window->length, 0.0);
                }
            }

            if (sinceStep == step)
            {
                sinceStep = 0;
                shortTermAtStep = framesSeen >= shortTerm.length ? shortTerm.sum : -1.0;

                // BS.1770's gating blocks: 400 ms, every 100 ms from the start; and the short-term
                // values of EBU's loudness range, as often.
                if (framesSeen >= momentary.length)
                    gatingBlocks.add (momentary.sum / momentary.length);

                if (framesSeen >= shortTerm.length)
                    shortTermValues.add (shortTerm.sum / shortTerm.length);
            }
        }
    }

    void LoudnessMeter::LevelCells::add (double meanSquare)
    {
        if (! (meanSquare > 0.0) || lufsOf (meanSquare) < floor)
            return;

        const auto index = (size_t) std::min ((double) energies.size() - 1.0, (lufsOf (meanSquare) - floor) / width);
        energies[index] += meanSquare;
        counts[index]++;
    }

    size_t LoudnessMeter::LevelCells::firstAboveRelativeGate (double gateBelowMean) const
    {
        const auto energy = std::accumulate (energies.begin(), energies.end(), 0.0);
        const auto count = std::accumulate (counts.begin(), counts.end(), (int64_t) 0);

        if (count == 0)
            return counts.size();

        // A cell counts when its middle is not below the gate.
        const auto gate = lufsOf (energy / (double) count) - gateBelowMean;
        return (size_t) std::clamp (std::ceil ((gate - floor) / width - 0.5), 0.0, (double) counts.size());
    }

    double LoudnessMeter::LevelCells::loudnessOf (size_t index) const noexcept
    {
        return floor + ((double) index + 0.5) * width;
    }

    std::optional<double> LoudnessMeter::shortTermNow() const noexcept
    {
        if (shortTermAtStep <= 0.0)
            return std::nullopt;

        return lufsOf (shortTermAtStep / shortTerm.length);
    }

    Loudness LoudnessMeter::result() const
    {
        Loudness loudness;
        loudness.truePeakOversampling = truePeaks[0].getOversampling();

        const auto fromWindow = [] (const SlidingSum& window) -> std::optional<double>
        {
            if (window.max <= 0.0)
                return std::nullopt;

            return lufsOf (window.max / window.length);
        };

        loudness.maxMomentary = fromWindow (momentary);
        loudness.maxShortTerm = fromWindow (shortTerm);

        // The integrated loudness: the mean of the gating blocks not 10 LU below the mean of all.
        {
            const auto first = gatingBlocks.firstAboveRelativeGate (10.0);
            const auto energy =
                std::accumulate (gatingBlocks.energies.begin() + (ptrdiff_t) first, gatingBlocks.energies.end(), 0.0);
            const auto count = std::accumulate (gatingBlocks.counts.begin() + (ptrdiff_t) first,
                                                gatingBlocks.counts.end(), (int64_t) 0);

            if (count > 0)
                loudness.integrated = lufsOf (energy / (double) count);
        }

        // The range: from the 10th to the 95th percentile of the short-term values not 20 LU
        // below the mean of all, as EBU Tech 3342 ranks them.
        {
            const auto& counts = shortTermValues.counts;
            const auto first = shortTermValues.firstAboveRelativeGate (20.0);
            const auto count = std::accumulate (counts.begin() + (ptrdiff_t) first, counts.end(), (int64_t) 0);

            const auto valueAtRank = [&] (int64_t rank)
            {
                for (auto i = first; i < counts.size(); ++i)
                    if ((rank -= counts[i]) < 0)
                        return shortTermValues.loudnessOf (i);

                return shortTermValues.loudnessOf (counts.size() - 1);
            };

            if (count > 0)
                loudness.range = valueAtRank (std::llround ((double) (count - 1) * 0.95))
                                 - valueAtRank (std::llround ((double) (count - 1) * 0.10));
        }

        for (size_t channel = 0; channel < 2; ++channel)
            if (const auto peak = truePeaks[channel].peak(); peak > 0.0f)
                loudness.truePeak[channel] = 20.0 * std::log10 ((double) peak);

        return loudness;
    }
} // namespace decode
