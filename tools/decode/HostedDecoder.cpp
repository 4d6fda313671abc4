// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostedDecoder.h"

#include "platform/PluginFolders.h"
#include "processor/PluginConverter.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace decode
{
namespace
{
    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
    {
        for (auto* p : processor.getParameters())
            if (p->getName (1024) == name)
                return p;

        return nullptr;
    }

    double levelToValue (double decibels)
    {
        return std::isfinite (decibels) ? DecibelsToValue (decibels) : 0.0;
    }
}

juce::File HostedDecoder::defaultBundle()
{
    // Installed: bin/tervane-decode beside lib/vst3, as the Debian package has it, or beside the
    // bundle itself, as the Windows zip has it. Built: the VST3 built with this tool, when run
    // where it was built. Else the one installed where the system's hosts look.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    for (const auto& installed : { folder.getSiblingFile ("lib/vst3/ORVATervane64bit.vst3"),
                                   folder.getChildFile ("ORVATervane64bit.vst3") })
        if (installed.isDirectory())
            return installed;

    // .../ORVATervane64bit.vst3/Contents/<architecture>/ORVATervane64bit.so, taken only by the
    // decoder in its build folder: an installed copy must never pick up a build on the same machine.
    const auto built = juce::File (TERVANE_BUILT_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();

    if (folder.isAChildOf (juce::File (TERVANE_BUILD_DIRECTORY)) && built.isDirectory())
        return built;

    return tervane::platform::userVst3Folder().getChildFile ("ORVATervane64bit.vst3");
}

std::variant<std::unique_ptr<HostedDecoder>, Failure> HostedDecoder::load (tervane::BundleHost& host, const Settings& settings)
{
    const auto& bundle = settings.bundle;
    const auto failure = [&] (const juce::String& why)
    {
        return Failure { pluginUnavailable, "cannot load the plug-in " + bundle.getFullPathName() + ": " + why };
    };

    if (! bundle.exists())
        return failure ("no such file or folder");

    juce::String error;
    auto instance = host.load (bundle, settings.sampleRate, settings.blockSize, error);

    if (instance == nullptr)
        return failure (error);

    if (findParameter (*instance, "Mid") == nullptr || findParameter (*instance, "Side") == nullptr)
        return failure ("it is not a mid/side decoder with Mid and Side levels");

    std::unique_ptr<HostedDecoder> decoder (new HostedDecoder (std::move (instance)));

    if (auto problem = decoder->configure (settings))
        return *problem;

    return decoder;
}

HostedDecoder::HostedDecoder (std::unique_ptr<juce::AudioPluginInstance> p)
    : plugin (std::move (p))
{
}

HostedDecoder::~HostedDecoder()
{
    if (plugin != nullptr)
        plugin->releaseResources();

    plugin.reset();
}

void HostedDecoder::primeWithSilence()
{
    // The host hands changes to the plug-in with a block; silent blocks that nobody hears carry
    // them, and let the plug-in's level ramp finish before the first real sample.
    for (int i = 0; i < 2; ++i)
    {
        silence.clear();
        plugin->processBlock (silence, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
}

bool HostedDecoder::decodesAtItsLevels()
{
    // A test block shows the gains the plug-in really applies: L + R = 2 M gM, L - R = 2 S gS.
    constexpr float testMid = 0.5f, testSide = 0.25f;
    const auto n = silence.getNumSamples();

    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (silence.getWritePointer (channel), channel == 0 ? testMid : testSide, n);

    plugin->processBlock (silence, midi);

    const auto matches = [] (double measured, double value)
    {
        const auto expected = DecibelsToGain (ValueToDecibels (value));
        return std::abs (measured - expected) <= 1.0e-6 * std::max (1.0, expected);
    };

    for (const auto i : { 0, n - 1 })
    {
        const auto left = (double) silence.getSample (0, i), right = (double) silence.getSample (1, i);

        if (! matches ((left + right) / (2.0 * testMid), targetMid) || ! matches ((left - right) / (2.0 * testSide), targetSide))
            return false;
    }

    return true;
}

std::optional<Failure> HostedDecoder::configure (const Settings& settings)
{
    const auto fail = [] (ExitCode code, const juce::String& message) { return Failure { code, message }; };

    blockSize = settings.blockSize;
    prepareToPlay (settings.sampleRate);

    // The levels to decode at, found with the plug-in's own program logic.
    JuceDemoPluginAudioProcessor reference;
    midParameter = findParameter (*plugin, "Mid");
    sideParameter = findParameter (*plugin, "Side");

    if (settings.program.isNotEmpty())
    {
        // The plug-in itself is only ever handed levels: a program selected there reports its
        // levels to the host later, from the plug-in's own message thread, and such a report
        // could land after the levels given here and undo them.
        auto name = settings.program;

        if (name.containsOnly ("0123456789"))
        {
            const auto number = name.getIntValue();

            if (name.length() > 2 || number < 0 || number >= reference.getNumPrograms())
                return fail (usageError, "--program " + name + " is not a program number from 0 to "
                                             + juce::String (reference.getNumPrograms() - 1));

            name = reference.getProgramName (number);
        }

        int index = -1;
        juce::StringArray names;

        for (int i = 0; i < reference.getNumPrograms(); ++i)
        {
            names.add (reference.getProgramName (i));

            if (names[i].equalsIgnoreCase (name))
                index = i;
        }

        if (index < 0)
            return fail (usageError, "unknown program " + name.quoted() + "; the programs are: "
                                         + names.joinIntoString (", "));

        reference.setCurrentProgram (index);
    }

    const auto levelOr = [] (const std::optional<double>& decibels, double current)
    {
        return decibels ? (double) (float) levelToValue (*decibels) : current;
    };

    targetMid = levelOr (settings.midDecibels, reference.parameters.midValue.load());
    targetSide = levelOr (settings.sideDecibels, reference.parameters.sideValue.load());

    if (! settle())
        return fail (pluginUnavailable, "the plug-in did not take the Mid and Side levels");

    const auto decibels = [] (double value)
    {
        const auto dB = ValueToDecibels (value);
        return dB <= -80.0 ? -std::numeric_limits<double>::infinity() : dB;
    };

    levelsInDecibels = { decibels (targetMid), decibels (targetSide) };

    return std::nullopt;
}

void HostedDecoder::prepareToPlay (double sampleRate)
{
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    preparedRate = sampleRate;
    silence.setSize (2, blockSize);
    primeWithSilence();
}

std::optional<Failure> HostedDecoder::prepare (double sampleRate)
{
    if (sampleRate == preparedRate)
        return std::nullopt;

    prepareToPlay (sampleRate);

    if (! settle())
        return Failure { pluginUnavailable, "the plug-in did not keep the Mid and Side levels at " + juce::String (sampleRate) + " Hz" };

    return std::nullopt;
}

bool HostedDecoder::settle()
{
    // Hosts deliver changes asynchronously, some through more than one thread; keep asking until
    // the audio itself shows the levels, as a test block measures them.
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        if (attempt % 20 == 0)
            requestLevels();

        primeWithSilence();

        if (decodesAtItsLevels() && decodesAtItsLevels())
            return true;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return false;
}

void HostedDecoder::requestLevels()
{
    // Only real changes: a float equal to what the plug-in holds would round its level.
    if (midParameter->getValue() != (float) targetMid)
        midParameter->setValueNotifyingHost ((float) targetMid);

    if (sideParameter->getValue() != (float) targetSide)
        sideParameter->setValueNotifyingHost ((float) targetSide);
}

void HostedDecoder::process (juce::AudioBuffer<float>& block)
{
    plugin->processBlock (block, midi);
}
}
