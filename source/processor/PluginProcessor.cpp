// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginProcessor.h"

#include "EditorFactory.h"

// Both buses are fixed stereo; the GarageBand check reads the host executable's file name once,
// here, and never again.
JuceDemoPluginAudioProcessor::JuceDemoPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      hostIsGarageBand (juce::File::getSpecialLocation (juce::File::hostApplicationPath)
                            .getFileName()
                            .containsIgnoreCase ("GarageBand"))
{
    // Each parameter holds a pointer to this processor's store, so its reads and writes go
    // straight to the atomics that processBlock loads.
    auto mid = std::make_unique<JuceDemoPluginAudioProcessorParameter> (&parameters, tervane::midParameterIndex);
    auto side = std::make_unique<JuceDemoPluginAudioProcessorParameter> (&parameters, tervane::sideParameterIndex);
    // Raw pointers are kept before ownership passes to addParameter, so setParameter and the
    // program code can reach the two levels by name.
    midParameter = mid.get();
    sideParameter = side.get();

    // Mid is added first so that its host index is 0, matching midParameterIndex, which
    // getParameter and setParameter switch on.
    addParameter (mid.release());
    addParameter (side.release());
}

JuceDemoPluginAudioProcessor::~JuceDemoPluginAudioProcessor() = default;

const juce::String JuceDemoPluginAudioProcessor::getName() const
{
    return "ORVA Tervane 64bit";
}

// The decoder keeps no state that depends on the sample rate or the block size.
void JuceDemoPluginAudioProcessor::prepareToPlay (double, int) {}
void JuceDemoPluginAudioProcessor::releaseResources() {}

double JuceDemoPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool JuceDemoPluginAudioProcessor::acceptsMidi() const            { return false; }
bool JuceDemoPluginAudioProcessor::producesMidi() const           { return false; }
bool JuceDemoPluginAudioProcessor::hasEditor() const              { return true; }

juce::AudioProcessorEditor* JuceDemoPluginAudioProcessor::createEditor()
{
    // Set before the editor exists; from then on applyProgramLevels no longer treats a program
    // selection as a host's re-selection after a restore.
    editorCreated.store (true, std::memory_order_relaxed);
    return createTervaneEditor (*this);
}

//==============================================================================
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

int JuceDemoPluginAudioProcessor::getNumParameters()
{
    return tervane::numParameters;
}

const juce::String JuceDemoPluginAudioProcessor::getParameterName (int index)
{
    return tervane::parameterName (index);
}

float JuceDemoPluginAudioProcessor::getParameter (int index)
{
    switch (index)
    {
        // Returns the normalised value, not dB: 0 dB reads as about 0.8696.
        case tervane::midParameterIndex:  return (float) parameters.midValue.load (std::memory_order_relaxed);
        case tervane::sideParameterIndex: return (float) parameters.sideValue.load (std::memory_order_relaxed);
        default:                          return 0.0f;
    }
}

const juce::String JuceDemoPluginAudioProcessor::getParameterText (int index)
{
    // Shows that normalised value to two decimals, so 0 dB gives "0.87" rather than dB text.
    return juce::String (getParameter (index), 2);
}

void JuceDemoPluginAudioProcessor::setParameter (int index, float newValue)
{
    switch (index)
    {
        // Goes through the parameter's setValue, so a non-finite value is dropped here too; the
        // host is not notified of the change.
        case tervane::midParameterIndex:  midParameter->setValue (newValue); break;
        case tervane::sideParameterIndex: sideParameter->setValue (newValue); break;
        default: break;
    }
}

const juce::String JuceDemoPluginAudioProcessor::getInputChannelName (int channelIndex) const
{
    // Channels are named by 1-based number: index 0 gives "1".
    return juce::String (channelIndex + 1);
}

const juce::String JuceDemoPluginAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

// Every channel, of either bus, is reported as part of a stereo pair.
bool JuceDemoPluginAudioProcessor::isInputChannelStereoPair (int) const  { return true; }
bool JuceDemoPluginAudioProcessor::isOutputChannelStereoPair (int) const { return true; }

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
// JUCE's wrappers create the plug-in through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new JuceDemoPluginAudioProcessor();
}
