// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock against a copy of both channels measured in the same run; prints the ratios.
#include "processor/MatrixKernel.h"
#include "processor/PluginProcessor.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>

namespace
{
    // Levels near -3.01 dB make the matrix nearly orthonormal, so a block decoded over and over
    // neither dies away into denormals nor grows into infinities.
    const double steadyValue = DecibelsToValue (-3.0103);
    // These two levels sit either side of steadyValue and are alternated block by block, so every
    // block carries a gain change while the level stays near the steady point.
    const double alternateValues[] = { DecibelsToValue (-2.9), DecibelsToValue (-3.1206) };

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.5f * std::sin (0.01f * (float) (i + 1) * (float) (channel + 1)));
    }

    // The refill fires when the low ten bits are all ones, i.e. on iterations 1023, 2047 and so
    // on, once per 1024 blocks. Because callers pass iteration++, the first refill comes after
    // 1024 processed blocks.
    void refillNowAndThen (benchmark::State& state, juce::AudioBuffer<float>& buffer, int64_t iteration)
    {
        if ((iteration & 1023) == 1023)
        {
            state.PauseTiming();
            fill (buffer);
            state.ResumeTiming();
        }
    }

    // This is the reference: the cost of moving both channels of n samples, which main divides
    // every other time by at the same n.
    void copyBothChannels (benchmark::State& state)
    {
        // The block size comes from Arg: 64, 512 or 4096.
        const auto n = (int) state.range (0);
        juce::AudioBuffer<float> source (2, n), buffer (2, n);
        fill (source);

        for (auto _ : state)
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::copy (buffer.getWritePointer (channel), source.getReadPointer (channel), n);

            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * n);
    }

    void processAtConstantGain (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        JuceDemoPluginAudioProcessor processor;
        // Both levels are written before the first block, so every block runs at the same gain.
        processor.parameters.midValue = steadyValue;
        processor.parameters.sideValue = steadyValue;
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        fill (buffer);
        int64_t iteration = 0;

        for (auto _ : state)
        {
            processor.processBlock (buffer, midi);
            benchmark::ClobberMemory();
            refillNowAndThen (state, buffer, iteration++);
        }

        state.SetItemsProcessed (state.iterations() * n);
    }

    // This processor starts at its default levels; the loop overwrites them before the first
    // block.
    void processWithGainChangeEveryBlock (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        JuceDemoPluginAudioProcessor processor;
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        fill (buffer);
        int64_t iteration = 0;

        for (auto _ : state)
        {
            // iteration & 1 alternates between index 0 and index 1, so consecutive blocks never
            // share a level.
            const auto value = alternateValues[iteration & 1];
            processor.parameters.midValue.store (value, std::memory_order_relaxed);
            processor.parameters.sideValue.store (value, std::memory_order_relaxed);
            processor.processBlock (buffer, midi);
            benchmark::ClobberMemory();
            refillNowAndThen (state, buffer, iteration++);
        }

        state.SetItemsProcessed (state.iterations() * n);
    }

    /** The matrix alone on one vector path, without the rest of processBlock. */
    void matrixOnPath (benchmark::State& state, tervane::VectorPath path)
    {
        // A path the CPU cannot run is reported as skipped rather than timed.
        if (! tervane::canRun (path))
        {
            state.SkipWithError ("not on this processor");
            return;
        }

        const auto n = (int) state.range (0);
        juce::AudioBuffer<float> buffer (2, n);
        fill (buffer);
        // The linear gain of steadyValue, reached through dB; the same value is used for both the
        // mid and the side inputs.
        const auto gain = DecibelsToGain (ValueToDecibels (steadyValue));
        int64_t iteration = 0;

        for (auto _ : state)
        {
            // Passing the result to DoNotOptimize keeps the call from being optimised away.
            benchmark::DoNotOptimize (tervane::decodeConstantGain (buffer.getWritePointer (0), buffer.getWritePointer (1),
                                                                   n, gain, gain, path));
            benchmark::ClobberMemory();
            refillNowAndThen (state, buffer, iteration++);
        }

        state.SetItemsProcessed (state.iterations() * n);
    }
}

// Three block sizes for the whole processor; the matrix alone is timed only at 512.
BENCHMARK (copyBothChannels)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (processAtConstantGain)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (processWithGainChangeEveryBlock)->Arg (64)->Arg (512)->Arg (4096);
// BENCHMARK_CAPTURE names these runs, for example "matrixOnPath/scalar/512", which is the form
// main's keys take.
BENCHMARK_CAPTURE (matrixOnPath, scalar, tervane::VectorPath::scalar)->Arg (512);
BENCHMARK_CAPTURE (matrixOnPath, neon, tervane::VectorPath::neon)->Arg (512);
BENCHMARK_CAPTURE (matrixOnPath, avx2, tervane::VectorPath::avx2)->Arg (512);
BENCHMARK_CAPTURE (matrixOnPath, avx512, tervane::VectorPath::avx512)->Arg (512);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::cout << "\nvector path: " << tervane::nameOf (tervane::activeVectorPath())
              << " (TERVANE_VECTOR_PATH=scalar|neon|avx2|avx512 chooses a narrower one)\n"
              << "ratio to copying both channels (same block size, same run):\n";

    for (const auto* size : { "64", "512", "4096" })
    {
        // A size whose copy never ran reads as 0 through operator[], and the copy > 0.0 test then
        // prints nothing for that size.
        const auto copy = reporter.times["copyBothChannels/" + std::string (size)];

        for (const auto* name : { "processAtConstantGain", "processWithGainChangeEveryBlock", "matrixOnPath/scalar",
                                  "matrixOnPath/avx2", "matrixOnPath/avx512" })
        {
            // The key has the form "processAtConstantGain/512"; find is used so that a name that
            // never ran adds no entry.
            const auto it = reporter.times.find (std::string (name) + "/" + size);

            // Worked example: 300 ns for a process against 100 ns for the copy prints 3.
            if (it != reporter.times.end() && copy > 0.0)
                std::cout << "  " << name << "/" << size << ": " << it->second / copy << "\n";
        }
    }

    benchmark::Shutdown();
    return 0;
}
