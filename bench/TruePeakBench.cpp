// SPDX-License-Identifier: GPL-3.0-or-later
// The true-peak meter on each vector path against libebur128's on the same samples: a minute of
// one channel of programme-like material at 48 kHz, measured from start to end.
#include "RatioReporter.h"
#include "TruePeakMeter.h"

#include <juce_core/juce_core.h>

#include <ebur128.h>

#include <iostream>

namespace
{
    // A minute at this rate is 48000 * 60 = 2,880,000 samples.
    constexpr double rate = 48000.0;

    const std::vector<float>& minuteOfMaterial()
    {
        // The material is built once, inside a static, on the first call. Each benchmark makes
        // that call before its timed loop, so generation is never timed.
        static const auto samples = []
        {
            std::vector<float> s ((size_t) rate * 60);
            // A fixed seed gives every path and libebur128 the same samples on every run.
            juce::Random random (11);
            float smoothed = 0.0f;

            for (size_t i = 0; i < s.size(); ++i)
            {
                // A one-pole low-pass over noise in [-0.5, 0.5): smoothed moves 35% of the way
                // toward each new value.
                smoothed += 0.35f * ((random.nextFloat() - 0.5f) - smoothed);
                // The envelope runs from 0.4 to 1.0 following |sin|. At 3e-5 radians per sample it
                // repeats about every 105,000 samples, roughly 2.2 s.
                s[i] = 2.0f * smoothed * (0.4f + 0.6f * std::abs (std::sin ((float) i * 3.0e-5f)));
            }

            return s;
        }();

        return samples;
    }

    // Pieces as a decode hands them over.
    constexpr size_t piece = 65536;

    void ours (benchmark::State& state, tervane::VectorPath path)
    {
        if (! tervane::canRun (path))
        {
            state.SkipWithError ("not on this processor");
            return;
        }

        const auto& samples = minuteOfMaterial();

        for (auto _ : state)
        {
            // A fresh meter in each iteration carries no state across iterations, and its
            // construction is timed along with the samples.
            decode::TruePeakMeter meter (rate, path);

            // 43 full pieces of 65536 cover 2,818,048 samples; the last piece is the remaining
            // 61,952.
            for (size_t done = 0; done < samples.size(); done += piece)
                meter.add (samples.data() + done, (int) std::min (piece, samples.size() - done));

            // finish is called before peak is read.
            meter.finish();
            benchmark::DoNotOptimize (meter.peak());
        }

        state.SetItemsProcessed (state.iterations() * (int64_t) samples.size());
    }

    void libebur128 (benchmark::State& state)
    {
        const auto& samples = minuteOfMaterial();

        for (auto _ : state)
        {
            // One channel in true-peak mode, matching the single channel our meter gets.
            auto* meter = ebur128_init (1, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);

            for (size_t done = 0; done < samples.size(); done += piece)
                ebur128_add_frames_float (meter, samples.data() + done, std::min (piece, samples.size() - done));

            double peak = 0.0;
            ebur128_true_peak (meter, 0, &peak);
            benchmark::DoNotOptimize (peak);
            ebur128_destroy (&meter);
        }

        state.SetItemsProcessed (state.iterations() * (int64_t) samples.size());
    }
}

BENCHMARK (libebur128)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (ours, scalar, tervane::VectorPath::scalar)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (ours, neon, tervane::VectorPath::neon)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (ours, avx2, tervane::VectorPath::avx2)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (ours, avx512, tervane::VectorPath::avx512)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    // The median where the runs were repeated, else the one run.
    const auto timeOf = [&] (const std::string& name)
    {
        // The key "name_median" is tried before "name"; when neither exists the result is 0, and
        // the caller then prints no ratio.
        for (const auto& key : { name + "_median", name })
            if (const auto it = reporter.times.find (key); it != reporter.times.end())
                return it->second;

        return 0.0;
    };

    const auto reference = timeOf ("libebur128");
    std::cout << "\ntrue peak of a minute at 48 kHz, time against libebur128's (same samples, same run):\n";

    for (const auto* path : { "scalar", "neon", "avx2", "avx512" })
        if (const auto time = timeOf (std::string ("ours/") + path); time > 0.0 && reference > 0.0)
            std::cout << "  " << path << ": " << time / reference << "\n";

    benchmark::Shutdown();
    return 0;
}
