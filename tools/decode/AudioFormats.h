// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace decode
{
    /** The formats the decoder reads and writes, looked up by JUCE: WAV, AIFF and FLAC. */
    juce::AudioFormatManager& audioFormats();

    /** "wav", "aiff" or "flac" for the format a file's name asks for; empty for any other. */
    juce::String formatOfFile (const juce::File& file);

    /** The depths a format's files hold, as --bits names them. */
    juce::StringArray depthsOf (const juce::String& format);
}
