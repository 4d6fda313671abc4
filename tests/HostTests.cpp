// SPDX-License-Identifier: GPL-3.0-or-later
// The built VST3 and LV2 bundles, loaded through JUCE's own hosting as a DAW loads them.
#include "TervaneVersion.h"
#include "TestSupport.h"
#include "editor/EditorGeometry.h"
#include "editor/PluginEditor.h"
#include "processor/PluginConverter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <iostream>
#include <set>

namespace
{
    using tervane::testing::Format;
    using tervane::testing::findParameter;

    // Factory program names in the order VST3 lists them. LV2 may list them in another order, so
    // the tests look each one up by name through findProgram. Index 0, "Default", brings back the
    // user's own levels.
    const char* const programNames[] = { "Default", "Mono", "30 deg.", "60 deg.", "90 deg.", "120 deg.", "150 deg." };
    // Side level in dB for each entry of programNames, at the same index. Mono's -80 is the bottom
    // of the scale, where the gain is 0. Entry 0 is not used as a level, because selecting
    // "Default" restores the user's Side instead.
    const double programSideDecibels[] = { 0.0, -80.0, -18.0, -12.0, -6.0, 0.0, 6.0 };

    // Describes the built bundle through the shared test host. It returns null on failure and
    // drops the error text, so callers can only assert on null.
    std::unique_ptr<juce::PluginDescription> describe (Format format)
    {
        juce::String error;
        return tervane::testing::builtBundleHost().describe (tervane::testing::builtBundle (format), error);
    }

    // Every block handed to process must stay within maximumBlockSize.
    // decodesAtSeveralLevelsAndBlockSizes goes right up to 4096.
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 4096;

    // Each call yields a separate instance prepared at these settings. The state test relies on
    // this to restore into a second, independent instance.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (Format format)
    {
        return tervane::testing::instantiateBuilt (format, sampleRate, maximumBlockSize);
    }

    /** Where the host lists a program by this name; LV2 presets come in no fixed order. */
    int findProgram (juce::AudioProcessor& processor, const juce::String& name)
    {
        // Linear search by exact name. It returns -1 when no program matches, and callers that
        // depend on the result guard it with ASSERT_GE.
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            if (processor.getProgramName (i) == name)
                return i;

        return -1;
    }

    // Maps a normalised parameter value to the linear gain the decode should apply, going through
    // decibels. For example, 80/92 maps to 0 dB and so to a gain of 1.0.
    double gainOf (float normalisedValue)
    {
        return DecibelsToGain (ValueToDecibels ((double) normalisedValue));
    }

    // buffer is what the plug-in wrote in place. input is an untouched copy, so the expected
    // output can be computed sample by sample.
    struct Decoded
    {
        juce::AudioBuffer<float> buffer;
        juce::AudioBuffer<float> input;
    };

    /** One block of M/S material through the plug-in. */
    Decoded process (juce::AudioProcessor& processor, int numSamples, float mid = 0.0f, float side = 0.0f)
    {
        Decoded result { juce::AudioBuffer<float> (2, numSamples), juce::AudioBuffer<float> (2, numSamples) };

        // Channel 0 carries Mid and channel 1 carries Side. A nonzero argument gives a constant,
        // while zero selects a sine or cosine, so a constant of exactly zero cannot be asked for.
        // That is why levelChangeReachesTheNextBlockWithoutAStep passes 1.0e-30.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (float) i;
            result.input.setSample (0, i, mid != 0.0f ? mid : 0.4f * std::sin (0.05f * t + 0.3f));
            result.input.setSample (1, i, side != 0.0f ? side : 0.3f * std::cos (0.11f * t));
        }

        // processBlock overwrites the buffer, so the input is copied first and kept for the
        // expectations.
        result.buffer.makeCopyOf (result.input);
        juce::MidiBuffer midi;
        processor.processBlock (result.buffer, midi);
        return result;
    }

    // Checks the M/S decode: left is M·midGain + S·sideGain and right is M·midGain − S·sideGain.
    // For example, M 0.4 and S 0.3 at unity gains give 0.7 and 0.1. ASSERT stops at the first
    // wrong sample, so one failure is reported per block.
    void expectDecodedAt (const Decoded& d, double midGain, double sideGain, const std::string& what)
    {
        for (int i = 0; i < d.buffer.getNumSamples(); ++i)
        {
            const auto m = (double) d.input.getSample (0, i);
            const auto s = (double) d.input.getSample (1, i);
            // The host rounds levels to float, the plug-in may hold them in double: allow for that.
            ASSERT_NEAR (d.buffer.getSample (0, i), m * midGain + s * sideGain, 1.0e-6) << what << ", sample " << i;
            // Right channel: the same sum with Side subtracted.
            ASSERT_NEAR (d.buffer.getSample (1, i), m * midGain - s * sideGain, 1.0e-6) << what << ", sample " << i;
        }
    }

    // Runs once per built format. Each test gets a fresh instance, and mid and side point into
    // that instance's parameter list.
    struct HostedPlugin : ::testing::TestWithParam<Format>
    {
        void SetUp() override
        {
            // A failed ASSERT here skips the test body, so the body may take plugin, mid and side
            // as set.
            plugin = instantiate (GetParam());
            ASSERT_NE (plugin, nullptr) << "the built bundle did not load";
            mid = findParameter (*plugin, "Mid");
            side = findParameter (*plugin, "Side");
            ASSERT_NE (mid, nullptr);
            ASSERT_NE (side, nullptr);
        }

        void TearDown() override
        {
            // Null when SetUp failed before an instance existed.
            if (plugin != nullptr)
                plugin->releaseResources();
        }

        /** A host change of both levels, then a block for the ramp to settle. */
        void setLevels (float midValue, float sideValue)
        {
            // processBlock carries the change into the audio.
            // levelChangeReachesTheNextBlockWithoutAStep shows a change ramping across exactly one
            // block, so after this 64-sample block later blocks run at the new levels throughout.
            mid->setValueNotifyingHost (midValue);
            side->setValueNotifyingHost (sideValue);
            process (*plugin, 64);
        }

        // Owns the instance. mid and side are non-owning and valid only while it lives.
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioProcessorParameter* mid = nullptr;
        juce::AudioProcessorParameter* side = nullptr;
    };

    /** Rewrites the editor size in our block inside a host's state. Both of JUCE's hosts keep
        the block in JUCE's text encoding: VST3 in the IComponent element of its binary XML, LV2
        as a string in its Turtle. Whatever the wrapper appends after the block is kept. */
    bool withEditorSize (juce::MemoryBlock& hostState, Format format, int width, int height)
    {
        // Decodes base64 and parses JUCE's binary XML. It returns an empty string for anything
        // that is not our settings block, and the callers read that as "not here".
        const auto resized = [&] (const juce::String& encoded) -> juce::String
        {
            juce::MemoryBlock block;

            // JUCE's binary XML starts with a 4-byte marker and a 4-byte little-endian length, so
            // anything shorter than 8 bytes cannot hold a block.
            if (! block.fromBase64Encoding (encoded) || block.getSize() < 8)
                return {};

            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

            if (xml == nullptr || ! xml->hasTagName ("MYPLUGINSETTINGS"))
                return {};

            // The end of the old block is the 8-byte header plus its stored text length. Any bytes
            // after that belong to the wrapper and are copied unchanged. For example, 300 bytes of
            // XML followed by 40 extra bytes give oldLength 308 out of 348, and those 40 bytes are
            // appended to the rewritten block.
            const auto oldLength = 8 + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4));
            xml->setAttribute ("uiWidth", width);
            xml->setAttribute ("uiHeight", height);

            juce::MemoryBlock rewritten;
            juce::AudioProcessor::copyXmlToBinary (*xml, rewritten);
            rewritten.append (juce::addBytesToPointer (block.getData(), oldLength), block.getSize() - oldLength);
            return rewritten.toBase64Encoding();
        };

        // The VST3 state is itself binary XML. Our block is the base64 text inside its IComponent
        // element.
        if (format == Format::vst3)
        {
            auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
            auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;

            if (component == nullptr)
                return false;

            // Trimmed because the element's text may carry whitespace around the base64.
            const auto encoded = resized (component->getAllSubText().trim());

            if (encoded.isEmpty())
                return false;

            // Replaces the old text with the new encoding, then serialises the whole outer XML
            // back over hostState.
            component->deleteAllTextElements();
            component->addTextElement (encoded);
            juce::AudioProcessor::copyXmlToBinary (*outer, hostState);
            return true;
        }

        // The LV2 state is text. Every double-quoted string in it is tried as an encoded block, in
        // order.
        auto turtle = hostState.toString();

        // After a failed try, start is set to that string's closing quote, and the increment then
        // finds the next opening quote. Each quote pair is therefore taken as one string, and the
        // text between strings is never tried.
        for (int start = turtle.indexOfChar ('"'); start >= 0; start = turtle.indexOfChar (start + 1, '"'))
        {
            const auto end = turtle.indexOfChar (start + 1, '"');

            if (end < 0)
                break;

            const auto encoded = resized (turtle.substring (start + 1, end));

            if (encoded.isNotEmpty())
            {
                // Only the text between the quotes is replaced. hostState then gets the whole
                // Turtle as UTF-8 bytes.
                turtle = turtle.replaceSection (start + 1, end - start - 1, encoded);
                hostState.replaceAll (turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
                return true;
            }

            start = end;
        }

        // No quoted string decoded to a MYPLUGINSETTINGS block.
        return false;
    }

    // Gives the parameterised test names a readable suffix, VST3 or LV2.
    std::string formatName (const ::testing::TestParamInfo<Format>& info)
    {
        return info.param == Format::vst3 ? "VST3" : "LV2";
    }
}

TEST_P (HostedPlugin, presentsItsIdentity)
{
    // The description comes from a separate describe call, independent of the instance the fixture
    // loaded.
    const auto description = describe (GetParam());
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "ORVA Tervane 64bit");
    EXPECT_EQ (description->manufacturerName, "ORVA");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    if (GetParam() == Format::vst3)
        EXPECT_EQ (description->version, tervane::versionString);

    EXPECT_EQ (plugin->getName(), "ORVA Tervane 64bit");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_P (HostedPlugin, offersTheTwoLevelsAndNoOtherParameterOfOurs)
{
    // What JUCE's wrappers add on their own: the host bypass, and VST3's program selector.
    const std::set<juce::String> wrapperParameters { "Bypass", "Program", "Enabled" };
    // A multiset, so a parameter of ours listed twice fails the comparison instead of collapsing
    // into one entry.
    std::multiset<juce::String> ours;

    for (auto* p : plugin->getParameters())
        if (wrapperParameters.count (p->getName (1024)) == 0)
            ours.insert (p->getName (1024));

    EXPECT_EQ (ours, (std::multiset<juce::String> { "Mid", "Side" }));

    for (auto* p : { mid, side })
    {
        // 80/92 is the default. anLv2HostSetsAndReadsTheLevelsInDecibels reads it as "0" dB, which
        // is 0 dB on a scale from -80 to +12, a span of 92 dB.
        EXPECT_NEAR (p->getValue(), 80.0 / 92.0, 1.0e-6);
        EXPECT_NEAR (p->getDefaultValue(), 80.0 / 92.0, 1.0e-6);
        EXPECT_TRUE (p->isAutomatable());
    }
}

TEST_P (HostedPlugin, levelTextIsWhatTheFormatLetsThePluginSay)
{
    struct Shown
    {
        double decibels;
        const char* vst3;   // what the plug-in says
        const char* lv2;    // what an LV2 host makes of the port's own number
    };

    // LV2 has no call that asks the plug-in for a value's text: a host shows the parameter's own
    // number, the level in dB, and prints the unit the bundle declares beside it.
    const Shown shown[] = {
        { 0.0, "0.0 dB", "0" },
        { -6.0, "-6.0 dB", "-6" },
        { 3.5, "+3.5 dB", "3.5" },
        { 12.0, "+12.0 dB", "12" },
        { -80.0, "-inf dB", "-80" },
    };

    for (auto* p : { mid, side })
    {
        // Each row's decibels are turned into a normalised value and back into text. The expected
        // string depends on the format under test.
        EXPECT_EQ (p->getLabel(), "") << "the unit is in the text, so no host shows it twice";

        for (const auto& s : shown)
            EXPECT_EQ (p->getText ((float) DecibelsToValue (s.decibels), 1024), GetParam() == Format::vst3 ? s.vst3 : s.lv2)
                << s.decibels << " dB";
    }
}

TEST_P (HostedPlugin, typedLevelsReachThePluginThroughTheFormatsOwnCalls)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "LV2 hosts turn typed text into a port value themselves; the plug-in is never asked";

    struct Typed
    {
        const char* text;
        double decibels;
    };

    // Bare numbers, numbers with a unit, and a unit with no space all parse. "-inf" means -80, the
    // bottom of the scale. Out-of-range entries are held to the scale: "20" becomes +12 and "-95"
    // becomes -80.
    const Typed typed[] = {
        { "-6", -6.0 }, { "-6 dB", -6.0 }, { "-6dB", -6.0 }, { "+3.5", 3.5 }, { "3.5 dB", 3.5 }, { "0", 0.0 },
        { "-inf", -80.0 }, { "-inf dB", -80.0 }, { "20", 12.0 }, { "-95", -80.0 },
    };

    for (const auto& t : typed)
        EXPECT_NEAR (mid->getValueForText (t.text), DecibelsToValue (t.decibels), 1.0e-6) << t.text;

    // Text that is no level leaves the level where it is, and never silences it.
    setLevels ((float) DecibelsToValue (-3.0), (float) DecibelsToValue (-3.0));

    // Both levels were first set to -3 dB, so "left where it is" can be told apart from the
    // default and from silence. Each junk string must give back the current value.
    for (const auto* junk : { "junk", "", "--5", "dB", "1.2.3" })
        EXPECT_EQ (side->getValueForText (junk), side->getValue()) << junk;

    // What the plug-in writes, it reads back to the text's tenth of a dB.
    for (auto v = 0.0f; v <= 1.0f; v += 0.0371f)
    {
        // v runs over 27 values, from 0 to 0.9646. Text carries a tenth of a dB, so a round trip
        // may be off by up to 0.05 dB. Levels below -80 dB are written as "-inf dB" and read back
        // as -80, which the jmax allows for.
        const auto text = mid->getText (v, 1024);
        const auto back = mid->getValueForText (text);
        EXPECT_NEAR (ValueToDecibels (back), juce::jmax (-80.0, ValueToDecibels (v)), 0.05 + 1.0e-4) << text;
    }
}

TEST_P (HostedPlugin, anLv2HostSetsAndReadsTheLevelsInDecibels)
{
    if (GetParam() != Format::lv2)
        GTEST_SKIP() << "VST3 hosts exchange normalised values, as they always have";

    // What a host that exchanges plain values sets, and the gains the plug-in then decodes at;
    // beyond the scale is held to it.
    struct Plain
    {
        const char* set;
        const char* reads;
        double gain;
    };

    // "-120" and "20" show that plain values beyond the scale are held to -80 and +12. At -80 the
    // decode gain is 0, so Mid is muted.
    const Plain plain[] = { { "0", "0", 1.0 },          { "-6", "-6", DecibelsToGain (-6.0) }, { "12", "12", DecibelsToGain (12.0) },
                            { "-80", "-80", 0.0 },       { "-120", "-80", 0.0 },                { "3.5", "3.5", DecibelsToGain (3.5) },
                            { "20", "12", DecibelsToGain (12.0) } };

    EXPECT_EQ (mid->getText (mid->getDefaultValue(), 1024), "0") << "the level a host starts from";

    for (const auto& p : plain)
    {
        // Side is set to plain "0", a gain of 1, so only Mid's gain changes from row to row.
        setLevels (mid->getValueForText (p.set), side->getValueForText ("0"));
        EXPECT_EQ (mid->getText (mid->getValue(), 1024), p.reads) << p.set;
        expectDecodedAt (process (*plugin, 256), p.gain, 1.0, p.set);
    }

    // A program's levels, as the host reads them back.
    for (const auto program : { 1, 3, 6 })
    {
        // Mono, 60 deg. and 150 deg.: Side at -80, -12 and +6 dB. The selection gets an audio
        // block and message-thread time before the values are read back.
        plugin->setCurrentProgram (findProgram (*plugin, programNames[program]));
        process (*plugin, 64);
        tervane::testing::pumpMessages (50);
        // juce::String of a double prints "-80", "-12" and "6", the same text the LV2 host shows
        // for these port values.
        EXPECT_EQ (side->getText (side->getValue(), 1024), juce::String (programSideDecibels[program])) << programNames[program];
        EXPECT_EQ (mid->getText (mid->getValue(), 1024), "0") << programNames[program];
    }
}

TEST_P (HostedPlugin, listsAndSelectsTheSevenPrograms)
{
    // ASSERT, so the loops below stay within the seven programs.
    ASSERT_EQ (plugin->getNumPrograms(), 7);
    std::set<juce::String> listed;

    for (int i = 0; i < 7; ++i)
        listed.insert (plugin->getProgramName (i));

    EXPECT_EQ (listed, (std::set<juce::String> (std::begin (programNames), std::end (programNames))));

    // Only VST3 keeps the order of programNames; LV2 is compared as a set above.
    if (GetParam() == Format::vst3)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (plugin->getProgramName (i), programNames[i]);

    // Leave the user's program with Side at -3 dB; the factory programs then show their levels in
    // the audio and "Default" brings the user's levels back.
    setLevels ((float) DecibelsToValue (0.0), (float) DecibelsToValue (-3.0));
    // "Default" comes last, so the user's -3 dB is checked after every factory program has been
    // selected. This shows the factory programs did not overwrite the user's levels.
    const int order[] = { 1, 2, 3, 4, 5, 6, 0 };

    for (const auto program : order)
    {
        const auto index = findProgram (*plugin, programNames[program]);
        ASSERT_GE (index, 0) << programNames[program];
        plugin->setCurrentProgram (index);
        // This first block after the switch may carry the ramp. The block measured below runs at
        // the settled level.
        process (*plugin, 256);
        tervane::testing::pumpMessages (50);

        const auto sideDecibels = program == 0 ? -3.0 : programSideDecibels[program];
        const auto d = process (*plugin, 256);
        const auto expectedSide = DecibelsToGain (sideDecibels);
        // The output at sample 100 of the measured block is checked against the decode at the
        // program's Side gain.
        const auto m = d.input.getSample (0, 100), s = d.input.getSample (1, 100);
        EXPECT_NEAR (d.buffer.getSample (0, 100), m + s * expectedSide, 1.0e-5) << programNames[program];
        EXPECT_NEAR (d.buffer.getSample (1, 100), m - s * expectedSide, 1.0e-5) << programNames[program];
        EXPECT_NEAR (side->getValue(), DecibelsToValue (sideDecibels), 1.0e-6) << programNames[program];
    }
}

TEST_P (HostedPlugin, decodesAtSeveralLevelsAndBlockSizes)
{
    // The cases are: both at the 0 dB default; Mid at the top of the scale with Side muted; the
    // reverse; and -6 dB with +4.5 dB.
    const float levels[][2] = { { (float) (80.0 / 92.0), (float) (80.0 / 92.0) },
                                { 1.0f, 0.0f },
                                { 0.0f, 1.0f },
                                { (float) DecibelsToValue (-6.0), (float) DecibelsToValue (4.5) } };
    const int blockSizes[] = { 1, 2, 3, 7, 64, 127, 512, 1000, 2047, 4096 };

    for (const auto& level : levels)
    {
        // setLevels has already let the ramp finish, so every block size, including 1 and odd
        // sizes, must decode at the settled gains throughout.
        setLevels (level[0], level[1]);

        for (const auto n : blockSizes)
            expectDecodedAt (process (*plugin, n), gainOf (level[0]), gainOf (level[1]),
                             "block of " + std::to_string (n) + " at " + std::to_string (level[0]) + "/" + std::to_string (level[1]));
    }
}

TEST_P (HostedPlugin, levelChangeReachesTheNextBlockWithoutAStep)
{
    constexpr int n = 512;
    setLevels ((float) (80.0 / 92.0), (float) (80.0 / 92.0));
    // Mid is a constant 0.5 and Side is near zero, so channel 0 is 0.5 times the Mid gain. This
    // block settles the 0 dB level.
    process (*plugin, n, 0.5f, 1.0e-30f);

    const auto quieter = (float) DecibelsToValue (-6.0);
    mid->setValueNotifyingHost (quieter);

    // The ramp spans exactly this block: the first sample is still at the old gain and the last
    // reaches the new one. For -6 dB the target is about 0.2506, giving even steps of about
    // 0.000488 over 511 intervals.
    const auto ramp = process (*plugin, n, 0.5f, 1.0e-30f);
    const auto target = (float) (0.5 * gainOf (quieter));
    EXPECT_NEAR (ramp.buffer.getSample (0, 0), 0.5f, 1.0e-6);
    EXPECT_NEAR (ramp.buffer.getSample (0, n - 1), target, 1.0e-6);

    const auto evenStep = (0.5 - target) / (n - 1);

    for (int i = 1; i < n; ++i)
        ASSERT_NEAR (ramp.buffer.getSample (0, i - 1) - ramp.buffer.getSample (0, i), evenStep, 1.0e-6) << "sample " << i;

    // The block after the ramp holds the target on every sample.
    const auto settled = process (*plugin, n, 0.5f, 1.0e-30f);

    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (settled.buffer.getSample (0, i), target, 1.0e-7);
}

TEST_P (HostedPlugin, stateSavedFromOneInstanceRestoresIntoAnother)
{
    // Levels off the usual grid, so a restore that rounded them would fail the 1e-7 checks.
    const auto midValue = (float) DecibelsToValue (-9.5);
    const auto sideValue = (float) DecibelsToValue (7.25);
    setLevels (midValue, sideValue);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto other = instantiate (GetParam());
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), (int) state.getSize());

    auto* otherMid = findParameter (*other, "Mid");
    auto* otherSide = findParameter (*other, "Side");
    ASSERT_NE (otherMid, nullptr);
    ASSERT_NE (otherSide, nullptr);

    // The restored instance gets a block, message time, then another block before its parameter
    // values are compared.
    process (*other, 64);
    tervane::testing::pumpMessages (50);
    process (*other, 64);
    EXPECT_NEAR (otherMid->getValue(), midValue, 1.0e-7);
    EXPECT_NEAR (otherSide->getValue(), sideValue, 1.0e-7);
    expectDecodedAt (process (*other, 300), gainOf (midValue), gainOf (sideValue), "restored instance");
    other->releaseResources();
}

TEST_P (HostedPlugin, editorOpensInTheHostAtItsStoredSize)
{
    // Opens an editor in a desktop window, pumps messages, and returns its local bounds. It then
    // destroys the editor and pumps again, so the next open starts with no editor. It returns an
    // empty rectangle when no editor is created.
    const auto openedSize = [this]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

        if (editor == nullptr)
            return juce::Rectangle<int>();

        // A host shows the plug-in's view in one of its own windows.
        editor->addToDesktop (0);
        editor->setVisible (true);

        for (int i = 0; i < 50; ++i)
            tervane::testing::pumpMessages (10);

        const auto bounds = editor->getLocalBounds();
        editor.reset();
        tervane::testing::pumpMessages (50);
        return bounds;
    };

    // 472 by 480 is the size expected with no stored size.
    EXPECT_EQ (openedSize(), juce::Rectangle<int> (472, 480));

    // A project saved by an instance whose editor had another size.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    // Saves this instance's state, rewrites the editor size inside it to 520 by 500, and loads it
    // back. The next open must use the stored size.
    ASSERT_TRUE (withEditorSize (state, GetParam(), 520, 500));
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (openedSize(), juce::Rectangle<int> (520, 500));
}

TEST_P (HostedPlugin, editorAtAScaleOfTwoDrawsFromTheSharpArtworkAndRedrawsEachChange)
{
    if (! tervane::testing::canUseDisplayTools())
        GTEST_SKIP() << "pictures of the screen are taken with the X display's own tools, which a Windows test program can use only under Wine";

    // The same editor drawn in this process at 2x (at 0 dB, then with Side at -4 dB) and at 1x.
    const auto sideLevel = (float) DecibelsToValue (-4.0);
    // A processor and editor made directly in this process draw the expected pictures. The hosted
    // editor must match them pixel for pixel.
    JuceDemoPluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> own (processor.createEditor());
    auto& ownEditor = dynamic_cast<JuceDemoPluginAudioProcessorEditor&> (*own);
    // Driven by hand before each snapshot, as it is again after Side changes below.
    ownEditor.timerCallback();
    const auto expectedAtFirst = own->createComponentSnapshot (own->getLocalBounds(), true, 2.0f);
    processor.parameters.sideValue = (double) sideLevel;
    ownEditor.timerCallback();
    const auto expected = own->createComponentSnapshot (own->getLocalBounds(), true, 2.0f);
    const auto atOne = own->createComponentSnapshot (own->getLocalBounds(), true, 1.0f);

    // createTempFile gives a unique path, which is then made into a folder for the window grabs
    // and removed at the end.
    const auto folder = juce::File::createTempFile ("scaled-editor");
    ASSERT_TRUE (folder.createDirectory());
    tervane::testing::parkPointer (folder);

    // A host on a high-density screen: the plug-in's view at twice its size in physical pixels.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // At scale 2 the 472 by 480 view becomes 944 by 960 physical pixels, which is checked below.
    editor->setScaleFactor (2.0f);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The first paint of a window this size may take a while on a slow or emulated processor:
    // look again until the window shows the editor, for ten seconds at most.
    const auto waitToShow = [&] (const juce::Image& picture)
    {
        // Up to 20 tries of 50 pumps of 10 ms, so ten seconds at most. The last grab is returned
        // even if it never matched, and the comparisons below report the difference.
        juce::Image shown;

        for (int attempt = 0; attempt < 20; ++attempt)
        {
            for (int i = 0; i < 50; ++i)
                tervane::testing::pumpMessages (10);

            shown = tervane::testing::grabWindow (*editor, folder);

            if (shown.isValid() && tervane::testing::differingPixels (shown, picture) == 0)
                break;
        }

        return shown;
    };

    const auto shownAtFirst = waitToShow (expectedAtFirst);

    // Side to -4 dB from the host, as automation does; a silent block carries the level to the
    // plug-in and leaves the meters dark. The window must draw the change, not keep its first
    // paint.
    side->setValueNotifyingHost (sideLevel);
    // A silent block, so the change reaches the plug-in through audio processing without lighting
    // the meters.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (silence, midi);
    const auto shown = waitToShow (expected);

    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (944, 960));
    // The editor is closed and the folder removed before any ASSERT, so a failure leaves neither
    // behind.
    editor.reset();
    tervane::testing::pumpMessages (50);
    folder.deleteRecursively();
    ASSERT_TRUE (shownAtFirst.isValid() && shown.isValid()) << "no picture of the window";

    EXPECT_EQ (tervane::testing::differingPixels (shownAtFirst, expectedAtFirst), 0) << "at first";
    EXPECT_EQ (tervane::testing::differingPixels (shown, expected), 0) << "after Side went to -4 dB";

    // The block diagram's frame at 2x. The hosted picture must be clearly sharper than the 1x
    // snapshot enlarged, which shows it was drawn from sharper artwork and not upscaled.
    const auto area = tervane::geometry::blockDiagramFrame * 2;
    const auto sharp = tervane::testing::edgeSharpness (shown, area);
    const auto soft = tervane::testing::edgeSharpness (tervane::testing::enlarged (atOne, 2.0f), area);
    std::cout << "hosted block diagram at 2x: edge sharpness " << sharp << ", 1x enlarged " << soft << "\n";
    EXPECT_GT (sharp, soft * 1.3);
}

// One instance of each HostedPlugin test per built format, named by formatName.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::ValuesIn (tervane::testing::builtFormats()), formatName);

TEST (HostedEditor, openingAndClosingFiftyTimesKeepsMemoryFlat)
{
    auto plugin = instantiate (Format::vst3);
    ASSERT_NE (plugin, nullptr);

    const auto openAndClose = [&plugin]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        tervane::testing::pumpMessages (20);
        editor.reset();
        tervane::testing::pumpMessages (5);
    };

    // Five warm-up opens before the baseline, so allocations made only on the first opens are
    // outside the measurement.
    for (int i = 0; i < 5; ++i)
        openAndClose();

    const auto before = tervane::testing::bytesInUse();

    for (int i = 0; i < 45; ++i)
        openAndClose();

   #if ! defined (__SANITIZE_ADDRESS__)
    // 45 more opens may add less than 1 MiB in use. The check is skipped under AddressSanitizer,
    // whose quarantine holds on to freed memory.
    EXPECT_LT (tervane::testing::bytesInUse(), before + 1024 * 1024);
   #else
    juce::ignoreUnused (before);
   #endif

    plugin->releaseResources();
}
