// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ExitCodes.h"
#include "hosting/BundleHost.h"

#include <memory>
#include <optional>
#include <variant>

namespace decode
{
    /** The plug-in, loaded through JUCE's hosting exactly as a DAW loads it, set to the levels of
        one decode and ready to process blocks in place. */
    class HostedDecoder
    {
    public:
        struct Settings
        {
            juce::File bundle;
            double sampleRate = 48000.0;
            int blockSize = 512;
            juce::String program;
            std::optional<double> midDecibels, sideDecibels;
        };

        /** Loads the settings' bundle through the host, prepares it at the settings' sample rate
            and sets its levels; on the message thread. */
        static std::variant<std::unique_ptr<HostedDecoder>, Failure> load (tervane::BundleHost& host, const Settings& settings);

        /** Prepares the plug-in for another sample rate, at the same levels; on the message thread. */
        std::optional<Failure> prepare (double sampleRate);

        double getSampleRate() const noexcept { return preparedRate; }

        /** The bundle used when no --plugin is given: the one built with this tool, else the installed one. */
        static juce::File defaultBundle();

        ~HostedDecoder();

        /** Decodes one block of at most the prepared block size in place. */
        void process (juce::AudioBuffer<float>& block);

        /** Whether a test block still shows the levels the plug-in was set to; after a file, on
            the thread that decoded it. A plug-in that moved them during the file has decoded part
            of it at other levels. */
        bool decodesAtItsLevels();

        /** The Mid and Side levels the plug-in decodes at, in dB; -infinity for silence. */
        std::pair<double, double> levels() const noexcept { return levelsInDecibels; }

    private:
        explicit HostedDecoder (std::unique_ptr<juce::AudioPluginInstance>);

        std::optional<Failure> configure (const Settings& settings);
        void prepareToPlay (double sampleRate);
        void primeWithSilence();
        bool settle();
        void requestLevels();

        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioProcessorParameter* midParameter = nullptr;
        juce::AudioProcessorParameter* sideParameter = nullptr;
        double targetMid = 0.0, targetSide = 0.0;
        double preparedRate = 0.0;
        int blockSize = 512;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> silence;
        std::pair<double, double> levelsInDecibels;
    };
}
