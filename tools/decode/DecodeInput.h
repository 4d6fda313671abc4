// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioFileLayout.h"
#include "DecodeOptions.h"
#include "StreamReader.h"

#include <memory>
#include <optional>

namespace decode
{
    /** The audio a decode reads: a file, standard input read once from start to end (the empty
        file), or a Mid file and a Side file; the Mid and Side channels chosen from it, and what
        its header and its chunks say. */
    class DecodeInput
    {
    public:
        /** Opens the input and checks its channels against the options; the name is for the
            messages. */
        static std::variant<std::unique_ptr<DecodeInput>, Failure> open (const Options& options, const juce::File& input,
                                                                         const juce::String& name);

        ~DecodeInput();

        /** What a read brought: its frames, whether they are the last, or that it failed. */
        struct Read
        {
            int frames = 0;
            bool isLast = false, failed = false;
        };

        /** Reads up to numFrames of Mid and Side from the position (a stream reads on from where
            it is); fewer come only at the end. */
        Read read (float* mid, float* side, int64_t position, int numFrames);

        bool isStream() const noexcept { return stream != nullptr; }

        /** What a stream showed only once it ended: how it differs from what its header said,
            the chunks after its audio, and the chunks its end cut off; empty for a file. */
        juce::String streamDamage() const;
        std::vector<Chunk> chunksAfterStreamedAudio() const;
        juce::StringArray chunksCutOffByStreamEnd() const;

        /** The chunks the take's metadata comes from: all of a file's, all of a stream's once it
            has ended. */
        std::vector<Chunk> metadataChunks() const;

        double sampleRate = 0.0;
        int64_t length = 0;           // -1 for a stream, which tells only at its end
        juce::String format, bits;    // as --format and --bits name them
        std::optional<AudioFileLayout> layout;
        std::shared_ptr<FLAC__StreamMetadata> vorbisComments;
        juce::StringArray warnings;
        bool damaged = false;

    private:
        DecodeInput (const Options&, juce::String name);

        std::optional<Failure> openStream();
        std::optional<Failure> openFile (const juce::File& file);
        std::optional<Failure> openSideFile();
        std::optional<Failure> chooseChannels();
        void noteDamage();

        const Options& options;
        const juce::String name;
        std::unique_ptr<juce::AudioFormatReader> reader, sideReader;
        std::unique_ptr<StreamReader> stream;
        int numChannels = 0;
        int midChannel = 0, sideChannel = 1;
        std::vector<float*> destinations;   // one per channel of the input, for its reader
    };
}
