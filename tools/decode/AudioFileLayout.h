// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace decode
{
    /** A chunk of a WAV or AIFF file that a decode passes on: its four-character id and its bytes,
        without the chunk's header and pad byte. */
    struct Chunk
    {
        std::array<char, 4> id {};
        juce::MemoryBlock data;
        bool afterAudio = false;      // written after the audio in the file it came from

        juce::String name() const { return juce::String (id.data(), id.size()); }
        bool is (const char* fourCharacters) const { return std::memcmp (id.data(), fourCharacters, 4) == 0; }
    };

    enum class Container
    {
        riff,    // WAV
        rf64,    // WAV beyond 4 GB (RF64 or BW64), with its sizes in a ds64 chunk
        aiff,
        aifc
    };

    /** How a WAV or AIFF file codes its audio, where the audio lies, and the chunks beside it. */
    struct AudioFileLayout
    {
        Container container = Container::riff;
        int numChannels = 0;
        int bitsPerSample = 0;        // of each sample as stored
        int bytesPerFrame = 0;
        double sampleRate = 0.0;
        bool isFloat = false;
        bool isBigEndian = false;

        int64_t audioOffset = 0;      // where the first frame starts in the file
        int64_t framesDeclared = 0;   // as the header says; meaningless when lengthUnknown
        int64_t framesPresent = 0;    // whole frames that the file holds
        bool lengthUnknown = false;   // the header's length is 0 or all ones: the audio runs to the end

        /** Every chunk but the ones that describe the audio itself, padding and the audio, in the
            file's order. */
        std::vector<Chunk> chunks;

        /** Chunks the file names but that cannot be passed on: cut off by the end of the file. */
        juce::StringArray chunksLeftOut;

        bool isWave() const noexcept { return container == Container::riff || container == Container::rf64; }

        /** Whether the header and the file disagree about the audio's length. */
        bool isDamaged() const noexcept { return lengthUnknown || framesDeclared != framesPresent; }
    };

    /** Whether four bytes can be a chunk's id: printable characters, as every chunk id is. */
    bool isChunkId (const uint8_t* id);

    /** Reads a WAV (RIFF, RF64, BW64) or AIFF/AIFC file's layout with our own code, which reads
        nothing beyond the stream and believes no length it cannot check against the stream's.
        Nothing, with `problem` empty, when the stream is neither; nothing, with `problem` saying
        why, when it is one we cannot decode. */
    std::optional<AudioFileLayout> readLayout (juce::InputStream& stream, juce::String& problem);

    /** Reads the chunks that follow the audio, from a stream that starts where they start (after
        the audio's pad byte), into the layout's chunks as chunks after the audio; one cut off by
        the end of the stream is named in chunksLeftOut. */
    void readChunksAfterAudio (juce::InputStream& stream, AudioFileLayout& layout);
}
