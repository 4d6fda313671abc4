// SPDX-License-Identifier: GPL-3.0-or-later
#include "TervaneVersion.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

// Tests the processor's two gain parameters, the value-to-decibel scale behind them, the version
// code it reports to hosts, and its fixed stereo layout and editor sizing. Several checks go
// through JUCE's older index-based calls such as getNumParameters, setParameter and
// getParameterText, so deprecation warnings are silenced from here to the matching end macro. The
// cases show a scale linear in decibels, dB = value × 92 − 80: 0 gives −80 dB, 80/92 gives 0 dB
// and 1 gives +12 dB.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

TEST (GainScale, mapsValuesToDecibelsAndGains)
{
    struct Case { double value, decibels, gain; };
    // Each row is checked both ways and to gain: for 74/92, 74 − 80 = −6 dB and 10^(−6/20) ≈
    // 0.5012; −0.5 maps to −46 − 80 = −126 dB, whose gain is 0 because it lies under the −80 dB
    // floor.
    const Case cases[] = {
        { 0.0,         -80.0, 0.0 },
        { 80.0 / 92.0,   0.0, 1.0 },
        { 1.0,          12.0, 3.9810717055349722 },
        { 74.0 / 92.0,  -6.0, 0.5011872336272722 },
        { -0.5,       -126.0, 0.0 },   // below the floor is silence too
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (ValueToDecibels (c.value), c.decibels, 1.0e-12) << c.value;
        EXPECT_NEAR (DecibelsToValue (c.decibels), c.value, 1.0e-12) << c.value;
        EXPECT_NEAR (DecibelsToGain (c.decibels), c.gain, 1.0e-12) << c.value;
    }

    // Exactly −80 dB is silence, while a hair above it already gives 10^(−80/20) = 1e-4, so the
    // floor is a hard cut rather than a fade to zero.
    EXPECT_EQ (DecibelsToGain (-80.0), 0.0);
    EXPECT_NEAR (DecibelsToGain (-79.999999), 1.0e-4, 1.0e-9);
}

TEST (Parameters, hostSeesExactlyMidThenSideAtZeroDecibels)
{
    JuceDemoPluginAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 2);
    EXPECT_EQ (processor.getNumParameters(), 2);

    const char* names[] = { "Mid", "Side" };

    for (int i = 0; i < 2; ++i)
    {
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), names[i]);
        EXPECT_EQ (p->getName (3), names[i]) << "the name is never shortened";
        EXPECT_EQ (p->getLabel(), "");
        // 0.8695652 is 80/92 as a float, the 0 dB default of both parameters.
        EXPECT_FLOAT_EQ (p->getValue(), 0.8695652f);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), 0.8695652f);
        EXPECT_EQ (p->getText (p->getValue(), 1024), "0.0 dB");
        // Text is read as decibels and turned back into a normalised value, so "6.0" gives the
        // value for +6 dB, 86/92.
        EXPECT_EQ (p->getValueForText ("6.0"), (float) DecibelsToValue (6.0));
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isDiscrete());
        EXPECT_FALSE (p->isBoolean());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID(), names[i]);
        EXPECT_EQ (processor.getParameterName (i), names[i]);
        // The index-based text is the normalised value to two places, not the decibel text that
        // getText gives.
        EXPECT_EQ (processor.getParameterText (i), "0.87");
    }
}

TEST (Parameters, setValueStoresTheFloatAndReachesTheGain)
{
    JuceDemoPluginAudioProcessor processor;
    processor.getSideParameter().setValue (1.0f);
    // setValue stores the float in the shared parameters as a double, and a value of 1.0 reaches
    // the +12 dB gain of about 3.981.
    EXPECT_EQ (processor.parameters.sideValue.load(), 1.0);
    EXPECT_NEAR (DecibelsToGain (ValueToDecibels (processor.parameters.sideValue)), 3.981, 1.0e-3);

    processor.getMidParameter().setValue (0.3f);
    // 0.3f is compared widened to double, so what is stored is the float itself and not a rounded
    // 0.3.
    EXPECT_EQ (processor.parameters.midValue.load(), (double) 0.3f);
    EXPECT_EQ (processor.getParameter (0), 0.3f);
}

TEST (Parameters, valuesThatAreNoNumberLeaveTheLevelAlone)
{
    JuceDemoPluginAudioProcessor processor;
    processor.getMidParameter().setValue (0.25f);
    processor.setParameter (1, 0.5f);

    // NaN and both infinities go through both the parameter object and the index-based call; each
    // must be dropped so the levels set just before stay.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        processor.getMidParameter().setValue (bad);
        processor.setParameter (1, bad);
    }

    EXPECT_EQ (processor.parameters.midValue.load(), 0.25);
    EXPECT_EQ (processor.parameters.sideValue.load(), 0.5);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Skips the first eight bytes of the state block and reads the rest as UTF-8 text, which must
    // carry both levels as Mid and Side attributes.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8);
    EXPECT_TRUE (text.contains ("Mid=\"0.25\" Side=\"0.5\"")) << text;
}

TEST (Parameters, indexBasedInterfaceIgnoresUnknownIndices)
{
    JuceDemoPluginAudioProcessor processor;
    processor.setParameter (1, 0.25f);
    EXPECT_EQ (processor.parameters.sideValue.load(), 0.25);
    EXPECT_EQ (processor.getParameterText (1), "0.25");

    // Index 2 lies past the two parameters and −1 before them; neither may write to either level,
    // and reads of an unknown index give 0 and an empty name.
    processor.setParameter (2, 0.5f);
    processor.setParameter (-1, 0.5f);
    EXPECT_EQ (processor.getParameter (2), 0.0f);
    EXPECT_EQ (processor.getParameterName (2), "");
    EXPECT_EQ (processor.parameters.midValue.load(), 80.0 / 92.0);
    EXPECT_EQ (processor.parameters.sideValue.load(), 0.25);

    // A parameter object built for index 5 over the same parameters acts as unknown: writes are
    // dropped, reads give 0 and an empty name, and mid keeps its default.
    JuceDemoPluginAudioProcessorParameter stray (&processor.parameters, 5);
    stray.setValue (0.1f);
    EXPECT_EQ (stray.getValue(), 0.0f);
    EXPECT_EQ (stray.getDefaultValue(), 0.0f);
    EXPECT_EQ (stray.getName (10), "");
    EXPECT_EQ (processor.parameters.midValue.load(), 80.0 / 92.0);
}

TEST (Processor, tellsHostsItsVersionAsOneBytePerComponent)
{
    // The version comes from the project's; the code hosts get must follow it whatever it is.
    const auto components = juce::StringArray::fromTokens (tervane::versionString, ".", {});
    ASSERT_EQ (components.size(), 4) << tervane::versionString;
    int expected = 0;

    for (const auto& component : components)
    {
        ASSERT_TRUE (component.containsOnly ("0123456789") && component.getIntValue() < 256) << tervane::versionString;
        expected = (expected << 8) | component.getIntValue();
    }

    EXPECT_EQ (tervane::versionCode, expected);
}

TEST (Processor, presentsItselfAsAStereoEffect)
{
    JuceDemoPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "ORVA Tervane 64bit");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getInputChannelName (0), "1");
    EXPECT_EQ (processor.getOutputChannelName (1), "2");
    // Index 5 lies past the two channels, yet the test expects the stereo-pair answer to be true
    // for it.
    EXPECT_TRUE (processor.isInputChannelStereoPair (5));
    EXPECT_TRUE (processor.isOutputChannelStereoPair (0));
}

TEST (Processor, editorOpensAtTheStoredSizeAndIsRemembered)
{
    JuceDemoPluginAudioProcessor processor;
    // The stored size is set before createEditor, which must open the editor at 500 × 400 and mark
    // an editor as created.
    processor.uiWidth = 500;
    processor.uiHeight = 400;
    EXPECT_FALSE (processor.editorCreated.load());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 500);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_TRUE (processor.editorCreated.load());

    editor.reset();
    EXPECT_TRUE (processor.editorCreated.load()) << "never cleared";
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
