// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioFileLayout.h"
#include "ExitCodes.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

struct FLAC__StreamMetadata;

namespace decode
{
    class LayoutWriter;
    class StandardOutputStream;

    /** Where a decode writes: a temporary file beside the output, put in place only when all was
        written, or standard output (the empty file), a WAV stream. WAV and AIFF are written by our
        own writer with the chunks around the audio, FLAC by JUCE's. */
    class DecodeOutput
    {
    public:
        struct Settings
        {
            juce::File file;                // empty for standard output
            juce::String format, bits;      // as --format and --bits name them
            double sampleRate = 48000.0;
            std::vector<Chunk> chunks;      // what the output carries, each on its side of the audio
            int64_t length = -1;            // the frames to come, -1 if not known
        };

        static std::variant<std::unique_ptr<DecodeOutput>, Failure> open (Settings settings, const juce::String& inputName);

        ~DecodeOutput();

        bool write (const juce::AudioBuffer<float>& audio, int numFrames);

        /** More chunks to follow the audio, known only once a stream has ended. */
        void addChunksAfterAudio (std::vector<Chunk> chunks);

        /** Changes every chunk of the id, keeping its size: where it has been written already, in
            place. False where one cannot be changed any more: a stream has sent it on. */
        bool rewriteChunks (const char* id, const std::function<juce::MemoryBlock (const juce::MemoryBlock&)>& change);

        /** Writes what follows the audio and the sizes, puts FLAC's comments in, and puts the
            file in place. */
        std::optional<Failure> finish (const FLAC__StreamMetadata* vorbisComments);

        /** Why writing stopped, for the message. */
        Failure writeFailure() const;

        bool isStandardOutput() const noexcept { return settings.file == juce::File(); }

    private:
        DecodeOutput (Settings, juce::String inputName);

        std::optional<Failure> createWriter();

        const Settings settings;
        const juce::String inputName;
        std::optional<juce::TemporaryFile> temporary;
        StandardOutputStream* standardOutput = nullptr;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        LayoutWriter* layoutWriter = nullptr;
    };
}
