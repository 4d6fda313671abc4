// SPDX-License-Identifier: GPL-3.0-or-later
// Other copies of the plug-in installed where hosts look: an older one in the user's folders
// never takes the place of the build under test, and two copies side by side never crash a host.
#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
    using namespace tervane::testing;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The decoy's bundle, found from the path of its binary given to the build.
    juce::File decoyBundle (Format format)
    {
        return bundleAround (juce::File (format == Format::vst3 ? TERVANE_DECOY_VST3_BINARY : TERVANE_DECOY_LV2_BINARY));
    }

    juce::AudioPluginFormat* formatNamed (juce::AudioPluginFormatManager& formats, const juce::String& name)
    {
        // Returns null when no registered format has that name.
        for (auto* f : formats.getFormats())
            if (f->getName() == name)
                return f;

        return nullptr;
    }
}

TEST (InstalledCopies, anOlderCopyInTheUsersFoldersIsNotWhatTheHostedTestsLoad)
{
    TemporaryHome home;
    // Older copies are placed in the temporary home's plug-in folders, where a searching host
    // finds them.
    ASSERT_TRUE (home.install (decoyBundle (Format::vst3), ".vst3"));
    ASSERT_TRUE (home.install (decoyBundle (Format::lv2), ".lv2"));

    // A host that searches where hosts look meets the older copy first: it is there, and it
    // behaves differently.
    {
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto* lv2 = formatNamed (formats, "LV2");
        ASSERT_NE (lv2, nullptr);
        // The search path names the build's own LV2 folder. Yet the URI still resolves to exactly
        // one plug-in, and the checks below show it is the decoy.
        lv2->searchPathsForPlugins (juce::FileSearchPath (builtBundle (Format::lv2)
                                                              .getParentDirectory().getFullPathName()),
                                    false, false);
        juce::OwnedArray<juce::PluginDescription> types;
        lv2->findAllTypesForFile (types, lv2Uri);
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        auto plugin = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        // No Mid parameter and no decode at the new levels: this plug-in is the older copy.
        EXPECT_EQ (findParameter (*plugin, "Mid"), nullptr);
        EXPECT_FALSE (decodesAtNewLevels (*plugin));
    }

    // The tests' host loads the build's own bundles all the same.
    tervane::BundleHost host ({ builtBundle (Format::vst3), builtBundle (Format::lv2) });

    // A BundleHost given the build's bundles by path loads those, whatever is installed in the
    // temporary home.
    for (const auto format : { Format::vst3, Format::lv2 })
    {
        juce::String error;
        auto plugin = host.load (builtBundle (format), sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        EXPECT_NE (findParameter (*plugin, "Mid"), nullptr);
        EXPECT_TRUE (decodesAtNewLevels (*plugin)) << (format == Format::vst3 ? "VST3" : "LV2");
    }
}

TEST (InstalledCopies, theDecoderUsesTheBuildsOwnBundles)
{
    TemporaryHome home;
    ASSERT_TRUE (home.install (decoyBundle (Format::vst3), ".vst3"));
    ASSERT_TRUE (home.install (decoyBundle (Format::lv2), ".lv2"));

    // Four tenths of a second of constant M 0.5 and S 0.25 at 48 kHz, written as 32-bit WAV. The
    // inner scope closes the writer so the file is complete before the decoder runs.
    const auto input = home.folder.getChildFile ("in.wav");
    {
        juce::AudioBuffer<float> ms (2, 4800);

        for (int i = 0; i < ms.getNumSamples(); ++i)
        {
            ms.setSample (0, i, 0.5f);
            ms.setSample (1, i, 0.25f);
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (input), 48000.0,
                                                                              2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ms, 0, ms.getNumSamples());
    }

    // The first run lets the decoder choose its plug-in; the second names the build's LV2 bundle
    // explicitly. Both must decode correctly with the decoys installed.
    const juce::StringArray runs[] = { {}, { "--plugin", builtBundle (Format::lv2).getFullPathName() } };

    for (const auto& pluginChoice : runs)
    {
        const auto output = home.folder.getChildFile ("out.wav");
        juce::StringArray arguments { "--quiet", "--force" };
        arguments.addArray (pluginChoice);
        arguments.addArray ({ input.getFullPathName(), output.getFullPathName() });
        const auto run = runProgram (TERVANE_DECODE_BINARY, arguments, home.folder);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (output), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> decoded (2, 100);
        // Reads 100 frames starting at frame 1000.
        reader->read (&decoded, 0, 100, 1000, true, true);
        // At unity levels, left is 0.5 + 0.25 and right is 0.5 − 0.25, values exact in float, so
        // equality is tested directly.
        EXPECT_EQ (decoded.getSample (0, 50), 0.75f) << arguments.joinIntoString (" ");
        EXPECT_EQ (decoded.getSample (1, 50), 0.25f) << arguments.joinIntoString (" ");
    }
}

TEST (InstalledCopies, twoCopiesOnTheLv2PathNeverCrashTheHost)
{
    // Two identical copies, as a package's and the user's own: lilv reads both bundles and may
    // take the plug-in's binary from one and its UI's from the other.
    TemporaryHome home;
    // Two copies under different bundle names; the URI still resolves to a single plug-in.
    ASSERT_TRUE (home.install (builtBundle (Format::lv2), ".lv2", "ORVATervane64bit.lv2"));
    ASSERT_TRUE (home.install (builtBundle (Format::lv2), ".lv2", "ORVATervane64bit-copy.lv2"));

    {
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto* lv2 = formatNamed (formats, "LV2");
        ASSERT_NE (lv2, nullptr);
        juce::OwnedArray<juce::PluginDescription> types;
        lv2->findAllTypesForFile (types, lv2Uri);
        ASSERT_EQ (types.size(), 1);

        // Twelve rounds of load, play, open and close the editor, then unload, each on a fresh
        // instance.
        for (int round = 0; round < 12; ++round)
        {
            juce::String error;
            auto plugin = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->enableAllBuses();
            plugin->prepareToPlay (sampleRate, blockSize);

            // The host automates both levels and plays from other threads while the editor is up.
            std::atomic<bool> stop { false };
            std::thread automation ([&]
            {
                // Seeded by the round number, so each round's automation sequence is the same on
                // every run.
                std::mt19937 random ((unsigned) round);
                std::uniform_real_distribution<float> value (0.0f, 1.0f);
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;

                // Every 2 ms the thread sets random values for both levels and processes a silent
                // block, until stop is set.
                while (! stop)
                {
                    for (auto* p : plugin->getParameters())
                        if (p->getName (16) == "Mid" || p->getName (16) == "Side")
                            p->setValueNotifyingHost (value (random));

                    buffer.clear();
                    plugin->processBlock (buffer, midi);
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            });

            {
                // The editor is destroyed at the end of this scope while automation is still
                // running, so closing overlaps audio and parameter changes.
                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);
                editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                editor->setVisible (true);
                pumpMessages (150);
            }

            pumpMessages (30);
            // The thread is stopped and joined before releaseResources, so no block is processed
            // after release.
            stop = true;
            automation.join();
            plugin->releaseResources();
        }
    }

    // The host has unloaded every library of ours; anything of ours still running would run
    // into unmapped code now.
    pumpMessages (400);
    // Waits once the format manager and its instances are gone, so any code of ours still running
    // has time to hit the unloaded libraries within this test.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    SUCCEED();
}
