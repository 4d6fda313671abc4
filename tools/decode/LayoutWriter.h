// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioFileLayout.h"
#include "SampleCoding.h"

#include <functional>
#include <optional>

namespace decode
{
    /** What a WAV or AIFF output holds besides its audio. */
    struct OutputLayout
    {
        bool isWave = true;           // else AIFF
        double sampleRate = 48000.0;
        int numChannels = 2;
        int bitsPerSample = 24;
        bool isFloat = false;         // WAV only

        /** Written before or after the audio as each says, in this order, each with its size and
            pad byte. */
        std::vector<Chunk> chunks;

        /** For a stream that cannot go back, such as a pipe: the header is written whole before
            the audio, with the sizes these frames come to, or with all ones where the number of
            frames is not known (a WAV only, and then no chunk may follow the audio). */
        bool streamed = false;
        std::optional<uint64_t> framesToCome;
    };

    /** Writes a WAV or AIFF file with the chunks it is given around the audio. A WAV file whose
        sizes do not fit 32 bits becomes RF64 when it is finished: its header reserves the room
        for the ds64 chunk. A streamed output gets the same bytes where it knows its frames in
        advance. Samples are converted as JUCE's own WAV and AIFF writers convert them. */
    class LayoutWriter final : public juce::AudioFormatWriter
    {
    public:
        /** Takes ownership of the stream, which must be able to go back to write the sizes
            unless the layout is streamed. */
        LayoutWriter (juce::OutputStream* stream, OutputLayout layout);

        bool write (const int** samples, int numSamples) override;

        /** The same as writeFromFloatArrays, in one pass into the file's bytes. */
        bool writeFloats (const float* const* channels, int numFrames);

        /** Writes the chunks that follow the audio and the sizes; false if any of it failed, the
            file cannot hold what was written (an AIFF file is limited to 4 GB), or a streamed
            output got other frames than its header announced. */
        bool finish();

        /** More chunks to follow the audio, known only once all of it has been read from a
            stream; for an output that can go back. */
        void addChunksAfterAudio (std::vector<Chunk> chunks);

        /** Changes every chunk of the id, keeping its size: one before the audio where it lies,
            which a streamed output cannot do (false), one after the audio before it is written. */
        bool rewriteChunks (const char* id, const std::function<juce::MemoryBlock (const juce::MemoryBlock&)>& change);

        bool becameRf64() const noexcept { return isRf64; }

    private:
        template <typename Endianness>
        void convert (void* dest, const int* const* source, int numFrames) const;

        bool writeChunk (juce::OutputStream& out, const Chunk& chunk) const;
        bool writeSize (juce::OutputStream& out, int64_t position, uint32_t size) const;
        bool writeHeader (juce::OutputStream& out);
        bool writeSizes (juce::OutputStream& out, uint64_t fileSize, uint64_t audioBytes, uint64_t frames);
        bool writeStreamedHeader();

        OutputLayout layout;
        std::vector<Chunk> laterChunks;
        std::vector<int64_t> dataPositions;   // of each chunk written before the audio
        bool headerWritten = false, isRf64 = false;
        int64_t riffSizePosition = 0, ds64Position = 0, factPosition = 0, framesPosition = 0, audioSizePosition = 0;
        int64_t audioStart = 0;
        uint64_t framesWritten = 0;
        juce::HeapBlock<char> bytes;
        int bytesCapacity = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutWriter)
    };
}
