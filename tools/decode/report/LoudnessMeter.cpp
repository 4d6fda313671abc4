// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>
#include <shared_mutex>

namespace decode
{
    /** The library's state. Every ebur128_init writes tables that all states read as they
        measure, so a state is set up only while no other is measuring: the jobs of a batch
        measure side by side, and a new take's state waits for the pieces in hand. */
    struct LoudnessMeter::Library
    {
        // ebur128_init can return null. Every later use tests for that, and the figures this class
        // measures itself are still worked out without it.
        explicit Library (double sampleRate) : state (initialise (sampleRate))
        {
            // The library weights channels by how many there are; a decoded pair is left and right.
            if (state != nullptr)
            {
                // Channel 0 is set to left and channel 1 to right, the two channels a decoded pair
                // has.
                ebur128_set_channel (state, 0, EBUR128_LEFT);
                ebur128_set_channel (state, 1, EBUR128_RIGHT);
            }
        }

        ~Library()
        {
            // Destroying a state takes the lock exclusively, like initialising one, so it waits
            // for any other job in the middle of adding frames or reading.
            const std::unique_lock<std::shared_mutex> alone (tables);

            if (state != nullptr)
                ebur128_destroy (&state);
        }

        static ebur128_state* initialise (double sampleRate)
        {
            const std::unique_lock<std::shared_mutex> alone (tables);
            // The rate is rounded to whole hertz for the library, e.g. 44100.4 gives 44100.
            return ebur128_init (2, (unsigned long) std::lround (sampleRate), libraryMode);
        }

        // One lock is shared by all meters in the process. Initialising and destroying take it
        // exclusively; adding frames and reading figures take it shared, so several meters can
        // measure at once.
        static inline std::shared_mutex tables;

        // Of the library, result() asks only for the loudness range and the true peaks. Integrated
        // and maximum loudness come from this class's own K-weighted sums.
        static constexpr int libraryMode = EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
        ebur128_state* state;
    };

    namespace
    {
        /** Loudness from a mean square of K-weighted samples summed over the channels. */
        double lufsOf (double meanSquare) noexcept
        {
            // This is BS.1770's offset on 10·log10 of the mean square: 1.0 gives -0.691 LUFS and
            // 0.01 gives -20.691. Zero would give -inf, so callers test for a positive value
            // first.
            return -0.691 + 10.0 * std::log10 (meanSquare);
        }
    } // namespace

    int LoudnessMeter::truePeakOversamplingAt (double sampleRate) noexcept
    {
        // 44100 and 48000 Hz give 4, 96000 gives 2, and 192000 and above give 1.
        return sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
    }

    // The interleaved buffer holds maxFramesPerCall stereo frames, and add() splits longer calls
    // to fit it. step is a tenth of a second in samples and at least 1: 48000 Hz gives 4800.
    LoudnessMeter::LoudnessMeter (double sampleRate, int maxFramesPerCall) :
        library (std::make_unique<Library> (sampleRate)), interleaved ((size_t) maxFramesPerCall * 2),
        maxFrames (maxFramesPerCall), rate (sampleRate), step (std::max (1, (int) std::lround (sampleRate / 10.0)))
    {
        // The two stages of BS.1770's K-weighting, worked out for this rate from their analogue
        // prototypes.
        Biquad shelf, highPass;
        {
            // Each stage is the bilinear transform of its analogue prototype, with k = tan(π·f/fs)
            // pre-warping the corner so it lands at the same frequency at every sample rate.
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
            // A numerator of 1, -2, 1 is (1 - z⁻¹)², a double zero at DC, which makes this stage a
            // high-pass.
            highPass.b0 = 1.0;
            highPass.b1 = -2.0;
            highPass.b2 = 1.0;
            highPass.a1 = 2.0 * (k * k - 1.0) / a0;
            highPass.a2 = (1.0 - k / q + k * k) / a0;
        }

        // Each channel gets its own copy of both stages because a biquad keeps its past samples.
        for (auto& channel : kWeighting)
            channel = { shelf, highPass };

        // The momentary window is 0.4 s and the short-term window 3 s: at 48000 Hz that is 19200
        // and 144000 samples.
        momentary.length = (int) std::lround (sampleRate * 0.4);
        shortTerm.length = (int) std::lround (sampleRate * 3.0);
        // The history is as long as the short-term window, which also covers the shorter momentary
        // window.
        history.assign ((size_t) shortTerm.length, 0.0);
        // There is one cell of cellWidth LU from gateFloor up to 30 LUFS. addGatingBlock puts
        // anything louder into the last cell.
        cells.resize ((size_t) ((30.0 - gateFloor) / cellWidth));
    }

    LoudnessMeter::~LoudnessMeter() = default;

    void LoudnessMeter::add (const float* left, const float* right, int numFrames)
    {
        for (int done = 0; done < numFrames;)
        {
            // Each pass handles at most maxFrames frames, the size the interleaved buffer was made
            // for.
            const auto n = std::min (maxFrames, numFrames - done);

            for (int i = 0; i < n; ++i)
            {
                interleaved[2 * i] = left[done + i];
                interleaved[2 * i + 1] = right[done + i];
            }

            if (library->state != nullptr)
            {
                const std::shared_lock<std::shared_mutex> measuring (Library::tables);
                // The library and this class's own weighting are fed the same frames, so every
                // figure covers the same audio.
                ebur128_add_frames_float (library->state, interleaved, (size_t) n);
            }

            for (int i = 0; i < n; ++i)
            {
                // The shelf is applied before the high-pass on each channel. Summing l² + r²
                // weights left and right equally.
                const auto l = kWeighting[0][1].process (kWeighting[0][0].process ((double) left[done + i]));
                const auto r = kWeighting[1][1].process (kWeighting[1][0].process ((double) right[done + i]));
                addWeighted (l * l + r * r);
            }

            done += n;
        }
    }

    void LoudnessMeter::addWeighted (double energy) noexcept
    {
        const auto size = history.size();
        // This gives the index of the energy `length` samples back, wrapping around the ring: with
        // writeIndex 5, a size of 144000 and a length of 19200, it gives 124805.
        const auto indexBack = [&] (int length) // of the energy `length` samples before the next
        { return writeIndex >= (size_t) length ? writeIndex - (size_t) length : writeIndex + size - (size_t) length; };

        for (auto* window : { &momentary, &shortTerm })
        {
            // The oldest energy is removed only once the window is full; before that, the sum is
            // of every frame so far. This step must come before history[writeIndex] is
            // overwritten, because for the short-term window indexBack(length) is writeIndex
            // itself.
            if (framesSeen >= window->length)
                window->sum -= history[indexBack (window->length)];

            window->sum += energy;
        }

        history[writeIndex] = energy;

        if (++writeIndex == size)
            writeIndex = 0;

        ++framesSeen;

        for (auto* window : { &momentary, &shortTerm })
        {
            // Once per window length, the sum is rebuilt from the history, so rounding from the
            // running add and subtract cannot build up.
            if (++window->sinceFresh >= window->length)
            {
                window->sinceFresh = 0;
                window->sum = 0.0;
                const auto first = indexBack (window->length);

                // The momentary window can lie in one piece. For the short-term window, first
                // equals writeIndex, so the else branch sums the whole ring.
                if (first < writeIndex)
                {
                    for (auto i = first; i < writeIndex; ++i)
                        window->sum += history[i];
                }
                else
                {
                    for (auto i = first; i < size; ++i)
                        window->sum += history[i];

                    for (size_t i = 0; i < writeIndex; ++i)
                        window->sum += history[i];
                }
            }

            // Only full windows count towards the maximum, so a take shorter than a window leaves
            // that maximum untouched.
            if (framesSeen >= window->length)
                window->max = std::max (window->max, window->sum);
        }

        // Every step frames, the short-term sum is kept for shortTermNow (or -1 while the window
        // is not yet full), and a 400 ms gating block is taken from the momentary window. Blocks
        // therefore start every 100 ms and overlap by 75 %.
        if (++sinceStep >= step)
        {
            sinceStep = 0;
            shortTermAtStep = framesSeen >= shortTerm.length ? shortTerm.sum : -1.0;

            // BS.1770's gating blocks: 400 ms, every 100 ms from the start.
            if (framesSeen >= momentary.length)
                addGatingBlock (momentary.sum / momentary.length);
        }
    }

    void LoudnessMeter::addGatingBlock (double meanSquare) noexcept
    {
        // Written as a negated comparison, this drops zero, negative values and NaN alike.
        if (! (meanSquare > 0.0))
            return;

        const auto loudness = lufsOf (meanSquare);

        // Blocks below the absolute gate are dropped and never reach the histogram.
        if (loudness < gateFloor)
            return;

        // The cell is chosen by distance above the floor: a block at gateFloor + 2.5·cellWidth
        // falls in cell 2. Anything beyond the top goes into the last cell.
        auto& cell = cells[(size_t) std::min ((double) cells.size() - 1.0, (loudness - gateFloor) / cellWidth)];
        cell.energy += meanSquare;
        cell.blocks++;
    }

    std::optional<double> LoudnessMeter::shortTermNow() const noexcept
    {
        // -1 before the first 3 s and a zero sum from silence both give no reading.
        if (shortTermAtStep <= 0.0)
            return std::nullopt;

        return lufsOf (shortTermAtStep / shortTerm.length);
    }

    Loudness LoudnessMeter::result() const
    {
        Loudness loudness;
        loudness.truePeakOversampling = truePeakOversamplingAt (rate);

        const auto fromWindow = [] (const SlidingSum& window) -> std::optional<double>
        {
            // A maximum that is not above zero, as silence leaves it, gives an empty optional
            // rather than -inf.
            if (window.max <= 0.0)
                return std::nullopt;

            return lufsOf (window.max / window.length);
        };

        loudness.maxMomentary = fromWindow (momentary);
        loudness.maxShortTerm = fromWindow (shortTerm);

        // The relative gate lies 10 LU below the mean of the blocks above the absolute one.
        {
            double energy = 0.0;
            int64_t blocks = 0;

            // The first pass sums every block that passed the absolute gate; the mean of those
            // sets the relative gate.
            for (const auto& cell : cells)
            {
                energy += cell.energy;
                blocks += cell.blocks;
            }

            if (blocks > 0)
            {
                // For example, an ungated mean of -20 LUFS puts the gate at -30 LUFS.
                const auto gate = lufsOf (energy / (double) blocks) - 10.0;
                energy = 0.0;
                blocks = 0;

                for (size_t i = 0; i < cells.size(); ++i)
                {
                    // A cell is kept when its midpoint reaches the gate, so the relative gate is
                    // resolved only to one cell's width.
                    if (gateFloor + ((double) i + 0.5) * cellWidth >= gate)
                    {
                        energy += cells[i].energy;
                        blocks += cells[i].blocks;
                    }
                }

                // Integrated loudness is the mean energy of the blocks that passed both gates.
                // With none, it stays empty.
                if (blocks > 0)
                    loudness.integrated = lufsOf (energy / (double) blocks);
            }
        }

        auto* state = library->state;

        // Without a library state, the range and the true peaks keep their defaults.
        if (state == nullptr)
            return loudness;

        const std::shared_lock<std::shared_mutex> measuring (Library::tables);

        // The range wants short-term blocks of 3 s; below that the library says 0, which is no reading.
        if (double range = 0.0; loudness.integrated.has_value() && framesSeen >= shortTerm.length
                                && ebur128_loudness_range (state, &range) == EBUR128_SUCCESS && std::isfinite (range))
            loudness.range = range;

        for (unsigned channel = 0; channel < 2; ++channel)
            if (double peak = 0.0; ebur128_true_peak (state, channel, &peak) == EBUR128_SUCCESS)
                loudness.truePeak[channel] = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;

        return loudness;
    }
} // namespace decode
