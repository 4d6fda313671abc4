// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in bundles of the build under test, and nothing else: whatever other copies of ours
// are installed where hosts look, these are the ones the tests load.
#pragma once

#include "hosting/BundleHost.h"

namespace tervane::testing
{
    enum class Format { vst3, lv2 };

    inline const char* const lv2Uri = "https://orvaaudio.com/plugins/tervane64bit";

    /** The bundle folder around a built binary: .../Name.vst3/Contents/<arch>/Name.so, or
        .../Name.lv2/Name.so. */
    inline juce::File bundleAround (const juce::File& binary)
    {
        const auto folder = binary.getParentDirectory();
        return folder.hasFileExtension ("lv2") ? folder : folder.getParentDirectory().getParentDirectory();
    }

   #if defined (TERVANE_VST3_BINARY) && defined (TERVANE_LV2_BINARY)
    inline juce::File builtBundle (Format format)
    {
        return bundleAround (juce::File (format == Format::vst3 ? TERVANE_VST3_BINARY : TERVANE_LV2_BINARY));
    }

    /** One host for the program, as a DAW scans once at start-up: each LV2 host reloads LV2's
        whole world. */
    inline BundleHost& builtBundleHost()
    {
        static BundleHost host ({ builtBundle (Format::vst3), builtBundle (Format::lv2) });
        return host;
    }

    /** A built plug-in through JUCE's hosting, buses enabled and prepared; nothing if it fails. */
    inline std::unique_ptr<juce::AudioPluginInstance> instantiateBuilt (Format format, double sampleRate, int blockSize)
    {
        juce::String error;
        auto instance = builtBundleHost().load (builtBundle (format), sampleRate, blockSize, error);

        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->prepareToPlay (sampleRate, blockSize);
        }

        return instance;
    }
   #endif

    /** A processor's parameter by its name, as hosts list it; nothing if there is none. */
    inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
    {
        for (auto* p : processor.getParameters())
            if (p->getName (1024) == name)
                return p;

        return nullptr;
    }
}
