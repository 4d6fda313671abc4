// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoudnessMeter.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <numeric>
#include <type_traits>

namespace decode
{
    namespace
    {
        /** Loudness from a mean square of K-weighted samples summed over the channels. */
        double lufsOf (double meanSquare) noexcept
        {
            return -0.691 + 10.0 * std::log10 (meanSquare);
        }

        /** The last `length` energies of a ring that ends before `end`, in four chains, which
            take a quarter of the time of one: the ring's older run, then its newer one. */
        double sumOf (const std::vector<float>& ring, size_t end, int length) noexcept
        {
            double sums[4] {};
            size_t lane = 0;

            const auto addRun = [&] (const float* energies, size_t count)
            {
                size_t i = 0;

                for (; i < count && lane != 0; ++i, lane = (lane + 1) & 3)
                    sums[lane] += (double) energies[i];

                auto a = sums[0], b = sums[1], c = sums[2], d = sums[3];

                for (; i + 4 <= count; i += 4)
                {
                    a += (double) energies[i];
                    b += (double) energies[i + 1];
                    c += (double) energies[i + 2];
                    d += (double) energies[i + 3];
                }

                sums[0] = a, sums[1] = b, sums[2] = c, sums[3] = d;

                for (; i < count; ++i, lane = (lane + 1) & 3)
                    sums[lane] += (double) energies[i];
            };

            const auto start = (end + ring.size() - (size_t) length) % ring.size();
            const auto older = std::min ((size_t) length, ring.size() - start);
            addRun (ring.data() + start, older);
            addRun (ring.data(), (size_t) length - older);
            return (sums[0] + sums[1]) + (sums[2] + sums[3]);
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
        history.assign ((size_t) shortTerm.length, 0.0f);
    }

    LoudnessMeter::~LoudnessMeter() = default;

    void LoudnessMeter::addTruePeaks (const float* left, const float* right, int numFrames)
    {
        truePeaks[0].add (left, numFrames);
        truePeaks[1].add (right, numFrames);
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
            // A stretch that reaches no 100 ms step, no end of the ring where it is written or
            // read and no window's first filling, so that its loop has nothing to test.
            const auto leavingMomentary = (writeIndex + (size_t) (size - momentary.length)) % (size_t) size;
            auto n = std::min ({ numFrames - done, step - sinceStep, size - (int) writeIndex, size - (int) leavingMomentary });

            for (const auto* window : { &momentary, &shortTerm })
                if (framesSeen < window->length)
                    n = std::min (n, (int) (window->length - framesSeen));

            // The ring holds the short-term window's energies: the one written over leaves that
            // window, the one a momentary window behind leaves the other. Before a window first
            // fills they are zeros. Energies are kept as floats, which halves the memory the
            // loop goes through; each is added and later taken away as the same float.
            auto* newest = history.data() + writeIndex;
            const auto* leaving = history.data() + leavingMomentary;
            auto m = momentary.sum, s = shortTerm.sum, mMax = momentary.max, sMax = shortTerm.max;
            const auto countMomentary = framesSeen >= momentary.length, countShortTerm = framesSeen >= shortTerm.length;
            auto shelf = kWeighting[0], highPass = kWeighting[1];

            // The filters and the sums in one loop, so that their waits overlap; a loop for each
            // pair of windows that count, so that none tests it sample by sample.
            const auto run = [&] (auto momentaryCounts, auto shortTermCounts)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto y = highPass.process (shelf.process (Pair { left[done + i], right[done + i] }));
                    const auto e = (float) (y[0] * y[0] + y[1] * y[1]);
                    m += (double) e - (double) leaving[i];
                    s += (double) e - (double) newest[i];
                    newest[i] = e;

                    if constexpr (decltype (momentaryCounts)::value)
                        mMax = std::max (mMax, m);

                    if constexpr (decltype (shortTermCounts)::value)
                        sMax = std::max (sMax, s);
                }
            };

            using Yes = std::true_type;
            using No = std::false_type;

            if (countShortTerm)
                run (Yes {}, Yes {});
            else if (countMomentary)
                run (Yes {}, No {});
            else
                run (No {}, No {});

            kWeighting = { shelf, highPass };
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
                    window->sum = sumOf (history, writeIndex, window->length);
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
