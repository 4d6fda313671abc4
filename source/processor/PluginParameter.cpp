// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginParameter.h"

#include "LevelText.h"

#include <cmath>

juce::String tervane::parameterName (int index)
{
    switch (index)
    {
        case midParameterIndex:  return "Mid";
        case sideParameterIndex: return "Side";
        default:                 return {};
    }
}

//==============================================================================
JuceDemoPluginAudioProcessorParameter::JuceDemoPluginAudioProcessorParameter (Q742_UIParameter* storeToUse,
                                                                              int indexToUse)
    : juce::RangedAudioParameter (juce::ParameterID { tervane::parameterName (indexToUse), 1 },
                                  tervane::parameterName (indexToUse)),
      store (storeToUse),
      index (indexToUse)
{
}

const juce::NormalisableRange<float>& JuceDemoPluginAudioProcessorParameter::getNormalisableRange() const
{
    // The gain scale's own conversions, in double precision. A level comes to the nearest
    // hundred-thousandth of a dB, finer than a float's step in the normalised value: 0 dB, the
    // float nearest 80/92, reads as 0 rather than as a few millionths of a dB below it (and never
    // as -0).
    static const juce::NormalisableRange<float> decibels {
        (float) tervane::silenceDecibels, (float) tervane::ceilingDecibels,
        [] (float, float, float value) { return (float) (std::round (ValueToDecibels ((double) value) * 1.0e5) / 1.0e5 + 0.0); },
        [] (float, float, float dB) { return (float) DecibelsToValue ((double) dB); }
    };

    return decibels;
}

std::atomic<double>* JuceDemoPluginAudioProcessorParameter::valueField() const noexcept
{
    switch (index)
    {
        case tervane::midParameterIndex:  return &store->midValue;
        case tervane::sideParameterIndex: return &store->sideValue;
        default:                          return nullptr;
    }
}

float JuceDemoPluginAudioProcessorParameter::getValue() const
{
    if (auto* field = valueField())
        return (float) field->load (std::memory_order_relaxed);

    return 0.0f;
}

void JuceDemoPluginAudioProcessorParameter::setValue (float newValue)
{
    // A value that is no number at all comes only from a faulty host; it would turn the outputs
    // into NaNs and infinities, so the level stays where it was.
    if (! std::isfinite (newValue))
        return;

    if (auto* field = valueField())
        field->store ((double) newValue, std::memory_order_relaxed);
}

float JuceDemoPluginAudioProcessorParameter::getDefaultValue() const
{
    switch (index)
    {
        case tervane::midParameterIndex:  return (float) store->userMidValue.load (std::memory_order_relaxed);
        case tervane::sideParameterIndex: return (float) store->userSideValue.load (std::memory_order_relaxed);
        default:                          return 0.0f;
    }
}

juce::String JuceDemoPluginAudioProcessorParameter::getName (int) const
{
    // Hosts that pass a short maximum still get the whole name.
    return tervane::parameterName (index);
}

juce::String JuceDemoPluginAudioProcessorParameter::getLabel() const
{
    return {};
}

float JuceDemoPluginAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    // Text that is no level leaves the level where it is, rather than silencing the channel.
    if (const auto dB = tervane::parseLevelText (text))
        return (float) DecibelsToValue (tervane::clampToScale (*dB));

    return getValue();
}

juce::String JuceDemoPluginAudioProcessorParameter::getText (float normalisedValue, int) const
{
    return tervane::levelText (ValueToDecibels ((double) normalisedValue));
}
