// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include "AudioFileLayout.h"
#include "ExitCodes.h"

#include <memory>
#include <optional>
#include <variant>

struct FLAC__StreamMetadata;

namespace decode
{
    /** An audio stream read once from its first byte to its last, never going back: what comes
        down a pipe. WAV (RIFF, RF64, BW64) and AIFF are read through the same layout as files,
        FLAC through libFLAC. Where the header gives no length (0 or all ones, as programs write
        into a pipe), the audio runs to the end of the stream. */
    class StreamReader
    {
    public:
        /** Reads the stream's header, up to its first frame; the name is for the messages. */
        static std::variant<std::unique_ptr<StreamReader>, Failure> open (std::unique_ptr<juce::InputStream> stream,
                                                                           const juce::String& name);

        virtual ~StreamReader();

        /** The next frames into one pointer per channel of the stream (nullptr for those not
            wanted), as AudioFormatReader::read gives them from a file of the same kind: all that
            were asked for, fewer only at the end of the audio; -1 if the stream broke. */
        virtual int read (float* const* channels, int numFrames) = 0;

        juce::String format;            // "wav", "aiff" or "flac"
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::String bits;              // as --bits writes them: "16", "24", "32f"…
        std::optional<int64_t> framesDeclared;   // nothing when the header does not say

        /** A WAV or AIFF stream's header and the chunks before its audio. Once the audio has
            ended, the chunks after it as well (those that a stream of known length carries). */
        std::optional<AudioFileLayout> layout;

        /** A FLAC stream's Vorbis comments, if it has any. */
        std::shared_ptr<FLAC__StreamMetadata> vorbisComments;

        // Known once read has come to the end of the audio.
        int64_t framesRead = 0;
        bool endedInsideFrame = false;

        /** What the stream held against what its header said, for the messages; empty when they agree. */
        juce::String damage (const juce::String& name) const;

    protected:
        StreamReader() = default;
    };
}
