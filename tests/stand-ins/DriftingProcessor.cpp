// SPDX-License-Identifier: GPL-3.0-or-later
// A mid/side decoder with Mid and Side levels on our scale that lowers its own Mid level by 6 dB
// once it has processed two seconds of audio: a plug-in that changes its levels while a file is
// decoded through it, which the offline decoder must notice.
#include "StandInProcessor.h"

#include "processor/PluginConverter.h"

class DriftingProcessor final : public StandInProcessor
{
public:
    DriftingProcessor()
    {
        // A continuous range: JUCE's shorter constructor would snap the levels to steps of 0.01.
        const juce::NormalisableRange<float> scale (0.0f, 1.0f);
        addParameter (mid = new juce::AudioParameterFloat ("Mid", "Mid", scale, (float) tervane::unityValue));
        addParameter (side = new juce::AudioParameterFloat ("Side", "Side", scale, (float) tervane::unityValue));
    }

    void prepareToPlay (double sampleRate, int) override
    {
        framesBeforeDrift = (juce::int64) (2.0 * sampleRate);
        framesProcessed = 0;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto drift = framesProcessed >= framesBeforeDrift ? 6.0 : 0.0;
        framesProcessed += buffer.getNumSamples();

        const auto gM = DecibelsToGain (ValueToDecibels (mid->get()) - drift);
        const auto gS = DecibelsToGain (ValueToDecibels (side->get()));
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto m = (double) left[i], s = (double) right[i];
            left[i] = (float) (m * gM + s * gS);
            right[i] = (float) (m * gM - s * gS);
        }
    }

private:
    juce::AudioParameterFloat* mid = nullptr;
    juce::AudioParameterFloat* side = nullptr;
    juce::int64 framesBeforeDrift = 0, framesProcessed = 0;
};

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DriftingProcessor();
}
