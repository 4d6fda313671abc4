// SPDX-License-Identifier: GPL-3.0-or-later
// The true-peak meter: the same bits on every vector path, and the figures of an outside meter.
#include "TruePeakMeter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>

#if TERVANE_HAS_EBUR128
 #include <ebur128.h>
#endif

namespace
{
    using decode::TruePeakMeter;

    // Builds short test signals in memory (sines whose samples miss their crest, a square, a
    // click, silence, and rolled-off noise) and feeds them to TruePeakMeter. One test runs each
    // vector path the processor can run beside the scalar path over the same signals, cut into
    // stretches of changing length, and demands the same float bits of the peak after every
    // stretch and after finish. Another checks the peak found between samples and the oversampling
    // chosen at each rate. The last compares the peak with libebur128's where that library is
    // built.
    struct Signal
    {
        const char* name;
        double rate;
        std::vector<float> samples;
    };

    // Each sample is at(i) narrowed to float, computed in index order from 0.
    Signal make (const char* name, double rate, int length, const std::function<double (int)>& at)
    {
        Signal signal { name, rate, std::vector<float> ((size_t) length) };

        for (int i = 0; i < length; ++i)
            signal.samples[(size_t) i] = (float) at (i);

        return signal;
    }

    // The phase is given in degrees and turned into radians. At a quarter of the rate and 45
    // degrees the samples fall at 45, 135, 225 and 315 degrees, each 0.707 of the crest. A 0.5
    // sine therefore reads about 0.354, 3 dB under its true peak.
    double sine (double fractionOfRate, double phaseDegrees, int i)
    {
        return std::sin (2.0 * juce::MathConstants<double>::pi * fractionOfRate * i + phaseDegrees * juce::MathConstants<double>::pi / 180.0);
    }

    /** Noise with its top end rolled off as programme material's is, 12 dB an octave from a
        few kHz at 48 kHz, its level moving: a peak that moves with almost every stretch. */
    Signal noise (const char* name, double rate, int length, double gain, uint64_t seed)
    {
        // The seed makes each noise signal repeat from run to run.
        juce::Random random ((juce::int64) seed);
        double once = 0.0, twice = 0.0;
        return make (name, rate, length, [&] (int i)
        {
            // Two one-pole low-passes in a row, each moving 0.15 of the way to its input per
            // sample, filter white noise centred on zero. Their state lives in once and twice,
            // captured by reference, so this relies on make calling it in index order.
            once += 0.15 * ((random.nextDouble() - 0.5) - once);
            twice += 0.15 * (once - twice);
            // |sin(i·3e-4)| sweeps the level between 0.4 and 1.0 of gain, and the factor 6 scales
            // the filtered noise back up.
            return gain * (0.4 + 0.6 * std::abs (std::sin (i * 3.0e-4))) * twice * 6.0;
        });
    }

    // Each call builds a fresh set, spanning 44.1 to 192 kHz so that each rate's oversampling is
    // run.
    std::vector<Signal> signals()
    {
        return {
            make ("fs/4 at 45 degrees", 48000.0, 4800, [] (int i) { return 0.5 * sine (0.25, 45.0, i); }),
            make ("fs/6 at 60 degrees", 48000.0, 4800, [] (int i) { return 0.5 * sine (1.0 / 6.0, 60.0, i); }),
            make ("fs/8 at 67.5 degrees", 48000.0, 4800, [] (int i) { return 0.5 * sine (0.125, 67.5, i); }),
            make ("full-scale square", 48000.0, 4800, [] (int i) { return (i / 24) % 2 == 0 ? 1.0 : -1.0; }),
            make ("a single click", 48000.0, 4800, [] (int i) { return i == 1234 ? 0.8 : 0.0; }),
            make ("silence", 48000.0, 4800, [] (int) { return 0.0; }),
            noise ("noise at 44.1 kHz", 44100.0, 30000, 1.0, 1),
            noise ("a 96 kHz take", 96000.0, 30000, 1.0, 2),
            noise ("a 192 kHz take", 192000.0, 30000, 1.0, 3),
        };
    }

    // Compares as bits, so that a different zero sign or NaN pattern counts as a difference.
    uint32_t bitsOf (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    // A gain of 0 gives minus infinity.
    double decibels (double gain)
    {
        return 20.0 * std::log10 (gain);
    }
} // namespace

TEST (TruePeakMeter, everyVectorPathGivesTheScalarPathsBits)
{
    // Stretches of every length a decode might hand over, odd ones among them, so that each
    // path's tail and its history between calls are exercised; the peak compared after each.
    const int stretches[] { 1, 7, 16, 333, 4096, 5, 64, 2000 };

    for (const auto path : tervane::allVectorPaths)
    {
        if (path == tervane::VectorPath::scalar)
            continue;

        if (! tervane::canRun (path))
        {
            std::cout << "not on this processor, not tested: " << tervane::nameOf (path) << std::endl;
            continue;
        }

        for (const auto& signal : signals())
        {
            TruePeakMeter scalar (signal.rate, tervane::VectorPath::scalar), vector (signal.rate, path);
            size_t done = 0;

            // The stretch lengths repeat in turn, and the last stretch is cut to what remains. For
            // 4800 samples: 1+7+16+333+4096+5+64 = 4522, then 2000 is cut to 278.
            for (size_t k = 0; done < signal.samples.size(); ++k)
            {
                const auto n = std::min ((size_t) stretches[k % std::size (stretches)], signal.samples.size() - done);
                scalar.add (signal.samples.data() + done, (int) n);
                vector.add (signal.samples.data() + done, (int) n);
                done += n;
                // ASSERT ends this test at the first mismatch rather than reporting every later
                // stretch.
                ASSERT_EQ (bitsOf (vector.peak()), bitsOf (scalar.peak())) << tervane::nameOf (path) << ", " << signal.name << ", at " << done;
            }

            // Both meters finish before the last comparison, so the peak at the signal's end is
            // checked too.
            scalar.finish();
            vector.finish();
            EXPECT_EQ (bitsOf (vector.peak()), bitsOf (scalar.peak())) << tervane::nameOf (path) << ", " << signal.name << ", at its end";
        }

        std::cout << "bit-exact: " << tervane::nameOf (path) << std::endl;
    }
}

TEST (TruePeakMeter, findsWhatLiesBetweenTheSamplesAndOversamplesLessAtHigherRates)
{
    struct Case
    {
        Signal signal;
        double expectedDecibels, tolerance;
        // The factor getOversampling must report at that rate: 4 at 48 kHz, 2 at 96 kHz, 1 at 192
        // kHz.
        int oversampling;
    };

    // A sine at a quarter of the rate whose samples fall 3 dB short of its crest; the click's
    // ringing stays below the click; a square rings above full scale.
    const Case cases[] {
        { make ("fs/4", 48000.0, 4800, [] (int i) { return 0.5 * sine (0.25, 45.0, i); }), decibels (0.5), 0.2, 4 },
        { make ("a single click", 48000.0, 4800, [] (int i) { return i == 1234 ? 0.8 : 0.0; }), decibels (0.8), 0.001, 4 },
        { make ("silence", 48000.0, 4800, [] (int) { return 0.0; }), -HUGE_VAL, 0.0, 4 },
        { make ("fs/4 at 96 kHz", 96000.0, 4800, [] (int i) { return 0.5 * sine (0.25, 45.0, i); }), decibels (0.5), 0.2, 2 },
        { make ("fs/4 at 192 kHz", 192000.0, 4800, [] (int i) { return 0.5 * sine (0.25, 45.0, i); }), decibels (0.5) - 3.01, 0.01, 1 },
    };

    for (const auto& c : cases)
    {
        TruePeakMeter meter (c.signal.rate);
        meter.add (c.signal.samples.data(), (int) c.signal.samples.size());
        meter.finish();
        EXPECT_EQ (meter.getOversampling(), c.oversampling) << c.signal.name;

        // Silence has no finite level in decibels, so its peak is required to be exactly 0.
        if (std::isinf (c.expectedDecibels))
            EXPECT_EQ (meter.peak(), 0.0f) << c.signal.name;
        else
            EXPECT_NEAR (decibels (meter.peak()), c.expectedDecibels, c.tolerance) << c.signal.name;
    }

    // Only add is called here, without finish, so the overshoot must already show in the peak.
    const auto square = make ("square", 48000.0, 4800, [] (int i) { return (i / 24) % 2 == 0 ? 1.0 : -1.0; });
    TruePeakMeter meter (48000.0);
    meter.add (square.samples.data(), (int) square.samples.size());
    EXPECT_GT (meter.peak(), 1.05f) << "a full-scale square rings beyond full scale between its samples";
}

TEST (TruePeakMeter, agreesWithLibebur128OnProgrammeLikeMaterial)
{
   #if ! TERVANE_HAS_EBUR128
    GTEST_SKIP() << "libebur128 is not built for this platform; the Linux build compares with it";
   #else
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (uint64_t seed = 1; seed <= 4; ++seed)
        {
            // Three seconds of noise at 0.9 gain, with seeds 17, 34, 51 and 68.
            const auto signal = noise ("noise", rate, (int) rate * 3, 0.9, seed * 17);
            TruePeakMeter ours (rate);
            ours.add (signal.samples.data(), (int) signal.samples.size());
            ours.finish();

            // One channel in true-peak mode. The library's peak is linear like ours, and both are
            // compared in decibels within 0.05 dB.
            auto* library = ebur128_init (1, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
            ASSERT_NE (library, nullptr);
            ASSERT_EQ (ebur128_add_frames_float (library, signal.samples.data(), signal.samples.size()), EBUR128_SUCCESS);
            double theirs = 0.0;
            ASSERT_EQ (ebur128_true_peak (library, 0, &theirs), EBUR128_SUCCESS);
            ebur128_destroy (&library);

            EXPECT_NEAR (decibels (ours.peak()), decibels (theirs), 0.05) << rate << " Hz, seed " << seed;
        }
    }
   #endif
}
