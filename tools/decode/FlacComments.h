// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

struct FLAC__StreamMetadata;

namespace decode
{
    /** A FLAC file's Vorbis comments, vendor string and all; nothing if it carries none. */
    std::shared_ptr<FLAC__StreamMetadata> readVorbisComments (const juce::File& flac);

    /** Puts Vorbis comments into a FLAC file in place of its own; false if the file could not be
        read or written. */
    bool putVorbisComments (const FLAC__StreamMetadata& comments, const juce::File& to);
}
