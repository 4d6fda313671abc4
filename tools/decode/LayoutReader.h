// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioFileLayout.h"
#include "SampleCoding.h"

namespace decode
{
    /** Reads the audio of a WAV or AIFF file where its layout says it lies, and no further: the
        frames the file holds, whatever its header claims. Samples are converted as JUCE's own WAV
        and AIFF readers convert them. */
    class LayoutReader final : public juce::AudioFormatReader
    {
    public:
        /** Takes ownership of the stream. */
        LayoutReader (juce::InputStream* stream, const AudioFileLayout& layout);

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override;

        /** The same as AudioFormatReader::read into floats, one channel pointer per channel of the
            file (nullptr for those not wanted), in one pass over the bytes. */
        bool readFloats (float* const* channels, juce::int64 startFrame, int numFrames);

        /** The same for a stream that may end before the frames asked for, as a pipe does: the
            whole frames read, fewer only where the stream ended; -1 if it cannot get to the start. */
        int readFloatsToTheEnd (float* const* channels, juce::int64 startFrame, int numFrames);

        /** Whether the last read ended in the middle of a frame. */
        bool endedInsideFrame() const noexcept { return partialFrame; }

    private:
        /** Reads the frames' bytes a megabyte or so at a time, handing the whole frames of each
            piece to `decode` with the frames done before it; the frames done, or -1. */
        template <typename Decode>
        int readInPieces (juce::int64 startFrame, int numFrames, Decode&& decode);

        template <typename Endianness>
        void convert (int* const* dest, int numDest, int offset, const void* source, int numFrames) const;

        const AudioFileLayout layout;
        const SampleCoding coding;
        std::vector<float*> offsetChannels;
        juce::HeapBlock<char> bytes;
        int bytesCapacity = 0;
        bool partialFrame = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutReader)
    };
}
