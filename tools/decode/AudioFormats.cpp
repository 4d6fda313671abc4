// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioFormats.h"

namespace decode
{
namespace
{
    /** "wav", "aiff" or "flac" for one of JUCE's formats; empty for any other. */
    juce::String idOf (const juce::AudioFormat* format)
    {
        // A null format, which findFormatForFileExtension gives for an unknown extension, fails
        // all three casts and so yields the empty id.
        if (dynamic_cast<const juce::WavAudioFormat*> (format) != nullptr)   return "wav";
        if (dynamic_cast<const juce::AiffAudioFormat*> (format) != nullptr)  return "aiff";
        if (dynamic_cast<const juce::FlacAudioFormat*> (format) != nullptr)  return "flac";
        return {};
    }
}

juce::AudioFormatManager& audioFormats()
{
    static juce::AudioFormatManager manager;

    // The basic formats are registered on the first call only, so every later call returns the
    // same manager with the same list.
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();

    return manager;
}

juce::String formatOfFile (const juce::File& file)
{
    return idOf (audioFormats().findFormatForFileExtension (file.getFileExtension()));
}

juce::StringArray depthsOf (const juce::String& id)
{
    juce::StringArray depths;

    // Each registered format whose id matches adds its depths as text; for "wav" the float depth
    // "32f" is appended after them.
    for (auto* format : audioFormats())
        if (idOf (format) == id)
            for (const auto bits : format->getPossibleBitDepths())
                depths.add (juce::String (bits));

    // WAV holds 32-bit floats too.
    if (id == "wav")
        depths.add ("32f");

    return depths;
}
}
