// SPDX-License-Identifier: GPL-3.0-or-later
// The built VST3 and LV2 through JUCE's hosting, beside an empty plug-in wrapped the same way in
// the same run: what our plug-in adds to a host's block, per frame, above any JUCE plug-in.
#include "hosting/BundleHost.h"
#include "processor/PluginConverter.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>

namespace
{
    // Both values go to the host's load and to prepareToPlay, and blockSize also turns a block's
    // time into a per-frame cost in main.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    struct Bundle
    {
        const char* name;
        juce::File file;
    };

    // Finds the bundle directory from the binary's path. For
    // .../Name.vst3/Contents/x86_64-linux/Name.so the parent x86_64-linux has no lv2 extension, so
    // three levels up gives Name.vst3. For .../Name.lv2/Name.so the parent is Name.lv2 itself.
    juce::File bundleOf (const char* binary)
    {
        // .../Name.vst3/Contents/x86_64-linux/Name.so and .../Name.lv2/Name.so
        const juce::File file (binary);
        return file.getParentDirectory().hasFileExtension ("lv2") ? file.getParentDirectory()
                                                                  : file.getParentDirectory().getParentDirectory().getParentDirectory();
    }

    // host() takes these four entries by index, and main builds its lookup keys from their names,
    // so the names and order must stay as they are.
    const Bundle bundles[] = {
        { "tervane/VST3", bundleOf (TERVANE_VST3_BINARY) },
        { "empty/VST3", bundleOf (TERVANE_EMPTY_VST3_BINARY) },
        { "tervane/LV2", bundleOf (TERVANE_LV2_BINARY) },
        { "empty/LV2", bundleOf (TERVANE_EMPTY_LV2_BINARY) },
    };

    // A function-local static: one host is built on first use and shared by all four benchmarks
    // and every repetition.
    tervane::BundleHost& host()
    {
        static tervane::BundleHost instance ({ bundles[0].file, bundles[1].file, bundles[2].file, bundles[3].file });
        return instance;
    }

    // Deterministic input with amplitude 0.5, channel 1 at twice channel 0's frequency; sample 0
    // of channel 0 is 0.5 * sin (0.01), about 0.005.
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, 0.5f * std::sin (0.01f * (float) (i + 1) * (float) (channel + 1)));
    }

    void processThroughHost (benchmark::State& state, const Bundle& bundle)
    {
        juce::String error;
        auto plugin = host().load (bundle.file, sampleRate, blockSize, error);

        // A bundle that fails to load marks only its own benchmark as skipped, with the host's
        // error appended to the bundle name.
        if (plugin == nullptr)
        {
            state.SkipWithError ((bundle.name + juce::String (": ") + error).toRawUTF8());
            return;
        }

        plugin->enableAllBuses();
        plugin->prepareToPlay (sampleRate, blockSize);

        // Levels near -3.01 dB keep a block decoded over and over from dying away or blowing up.
        // Only these two: the wrappers add a bypass parameter of their own.
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (16) == "Mid" || parameter->getName (16) == "Side")
                parameter->setValueNotifyingHost ((float) DecibelsToValue (-3.0103));

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        fill (buffer);
        int64_t iteration = 0;

        for (auto _ : state)
        {
            plugin->processBlock (buffer, midi);
            benchmark::ClobberMemory();

            // Once every 1024 blocks the input is written afresh with timing paused, so whatever
            // the repeated processing has done to the buffer is undone.
            if ((++iteration & 1023) == 0)
            {
                state.PauseTiming();
                fill (buffer);
                state.ResumeTiming();
            }
        }

        plugin->releaseResources();
        // Items are frames, so the reported rate is frames per second.
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Each lambda holds a reference into bundles, which lives for the whole program. Five
    // repetitions with aggregates only means the reporter receives names such as
    // "tervane/VST3/repeats:5_median".
    for (const auto& bundle : bundles)
        benchmark::RegisterBenchmark (bundle.name, [&bundle] (benchmark::State& state) { processThroughHost (state, bundle); })
            ->Repetitions (5)
            ->ReportAggregatesOnly (true);

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::cout << "\nwhat the plug-in adds above an empty JUCE plug-in, " << blockSize << " frames, medians of 5:\n";

    for (const auto* format : { "VST3", "LV2" })
    {
        // operator[] yields 0 for a name that never ran, such as a skipped bundle.
        const auto ours = reporter.times[std::string ("tervane/") + format + "/repeats:5_median"];
        const auto empty = reporter.times[std::string ("empty/") + format + "/repeats:5_median"];
        // Worked example: 20000 ns for ours against 12000 ns for empty gives 8000 / 512, about
        // 15.6 ns per frame.
        std::cout << "  " << format << ": " << (ours - empty) / blockSize << " ns per frame ("
                  << ours << " ns against " << empty << " ns a block)\n";
    }

    benchmark::Shutdown();
    return 0;
}
