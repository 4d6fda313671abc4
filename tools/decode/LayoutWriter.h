// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioFileLayout.h"
#include "SampleCoding.h"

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
    };

    /** Writes a WAV or AIFF file with the chunks it is given around the audio. A WAV file whose
        sizes do not fit 32 bits becomes RF64 when it is finished: its header reserves the room
        for the ds64 chunk. Samples are converted as JUCE's own WAV and AIFF writers convert them. */
    class LayoutWriter final : public juce::AudioFormatWriter
    {
    public:
        /** Takes ownership of the stream, which must be able to go back to write the sizes. */
        LayoutWriter (juce::OutputStream* stream, OutputLayout layout);

        bool write (const int** samples, int numSamples) override;

        /** The same as writeFromFloatArrays, in one pass into the file's bytes. */
        bool writeFloats (const float* const* channels, int numFrames);

        /** Writes the chunks that follow the audio and the sizes; false if any of it failed or
            the file cannot hold what was written (an AIFF file is limited to 4 GB). */
        bool finish();

        bool becameRf64() const noexcept { return isRf64; }

    private:
        template <typename Endianness>
        void convert (void* dest, const int* const* source, int numFrames) const;

        bool writeChunk (const Chunk& chunk);
        bool writeSize (int64_t position, uint32_t size);
        bool writeHeader();

        const OutputLayout layout;
        bool headerWritten = false, isRf64 = false;
        int64_t riffSizePosition = 0, ds64Position = 0, factPosition = 0, framesPosition = 0, audioSizePosition = 0;
        int64_t audioStart = 0;
        uint64_t framesWritten = 0;
        juce::HeapBlock<char> bytes;
        int bytesCapacity = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutWriter)
    };
}
