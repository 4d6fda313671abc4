// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace decode
{
    /** Whether a FLAC file carries Vorbis comments. */
    bool hasVorbisComments (const juce::File& flac);

    /** Puts the Vorbis comments of one FLAC file, vendor string and all, into another in place of
        its own; false if either file could not be read or written. */
    bool copyVorbisComments (const juce::File& from, const juce::File& to);
}
