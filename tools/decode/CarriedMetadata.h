// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioFileLayout.h"

#include <optional>

namespace decode
{
    /** What a decode did, as the output's metadata records it. */
    struct DecodeDescription
    {
        double sampleRate = 48000.0;
        int bitsPerSample = 24;
        double midDecibels = 0.0, sideDecibels = 0.0;   // -infinity for silence
    };

    /** The chunks an output carries from its input, and the names of those it cannot hold. */
    struct CarriedChunks
    {
        std::vector<Chunk> chunks;
        juce::StringArray leftOut;
    };

    /** The loudness of an output as a bext chunk of version 2 holds it (EBU Tech 3285 v2): LUFS,
        LU and dBTP; an empty figure is one the take cannot give. */
    struct BextLoudness
    {
        std::optional<double> integrated, range, maxTruePeak, maxMomentary, maxShortTerm;
    };

    /** Every chunk of the input that an output of the same kind holds, in the input's order and
        on the same side of the audio: a WAV's bext becomes version 2 with a coding-history line
        for the decode and its loudness fields empty until the output is measured, and its iXML
        gains a track list of L and R; everything else passes unchanged. An output of another
        kind holds none of them. */
    CarriedChunks carryChunks (const AudioFileLayout& input, bool outputIsWave, const DecodeDescription& decode);

    /** A level as the decoder prints it: two decimals, a sign on positive values, "-inf" for
        silence. */
    juce::String decibelsText (double decibels);

    /** The line a decode adds to a bext chunk's coding history, in the form of EBU R 98. */
    juce::String codingHistoryLine (const DecodeDescription& decode);

    /** A bext chunk with one line appended to its coding history, every other byte unchanged; a
        chunk too short to be a bext comes back as it was. */
    juce::MemoryBlock withCodingHistoryLine (const juce::MemoryBlock& bext, const juce::String& line);

    /** A bext chunk of version 2 holding the loudness in its fields, in hundredths as its text
        reads with two decimals, 0x7FFF for an empty figure, and its reserved bytes zero; every
        other byte unchanged. A chunk too short to be a bext comes back as it was. */
    juce::MemoryBlock withLoudness (const juce::MemoryBlock& bext, const BextLoudness& loudness);

    /** An iXML chunk whose TRACK_LIST describes the two outputs, L and R, every other byte
        unchanged; one without a track list comes back as it was. */
    juce::MemoryBlock withStereoTrackList (const juce::MemoryBlock& ixml);
}
