// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tervane
{
    /** JUCE's plug-in hosting, held to the bundles it is given. A VST3 is loaded from its path.
        An LV2 plug-in is found by the URI its manifest declares, and JUCE's LV2 host takes the
        first bundle with that URI along its search path, which starts with the user's ~/.lv2
        and goes on to the system's folders: another copy installed there would be loaded in
        place of the one asked for. So while the host starts, its home is a private folder
        whose .lv2 holds the given LV2 bundles and nothing else; every copy elsewhere comes
        later and is ignored.

        Construct it before other threads that read the environment start: the home is swapped
        for the moment JUCE's LV2 host looks it up. */
    class BundleHost final
    {
    public:
        /** A host that loads from these .vst3 and .lv2 bundles. */
        explicit BundleHost (const juce::Array<juce::File>& bundles);
        ~BundleHost();

        /** Loads the plug-in of one of the bundles given at construction; nothing, and the reason
            in `error`, when it cannot. */
        std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                         juce::String& error);

        /** The description a host keeps of the bundle's plug-in, or nothing. */
        std::unique_ptr<juce::PluginDescription> describe (const juce::File& bundle, juce::String& error);

        juce::AudioPluginFormatManager& getFormats() noexcept { return formats; }

        /** The LV2 URI that the bundle's manifest declares for its plug-in: the subject of
            "a lv2:Plugin". */
        static juce::String lv2UriOf (const juce::File& bundle);

    private:
        juce::TemporaryFile privateHome;
        juce::AudioPluginFormatManager formats;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleHost)
    };
}
