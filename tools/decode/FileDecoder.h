// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioFileLayout.h"
#include "DecodeOptions.h"
#include "HostedDecoder.h"
#include "StreamReader.h"
#include "report/TakeSummary.h"

#include <atomic>
#include <functional>

namespace decode
{
    /** What one decoded file came to: where it went, what it holds, and the two figures by which
        a recordist judges the Side level. */
    struct Result
    {
        juce::File output;
        double sampleRate = 0.0;
        int64_t frames = 0;
        double midDecibels = 0.0, sideDecibels = 0.0;
        float peakLeft = 0.0f, peakRight = 0.0f;
        int64_t samplesBeyondFullScale = 0;

        /** The correlation of left and right, from -1 (opposed) to +1 (the same); 0 for silence. */
        double correlation = 0.0;

        /** The RMS level of (L + R) / 2 against the louder of L and R, in dB. */
        double monoCompatibility = 0.0;

        /** Said once for each file: a damaged header, metadata the output cannot hold, an input
            pair of different lengths. */
        juce::StringArray warnings;

        /** Whether the input's header and its audio disagree, or its end cut off a chunk. */
        bool inputDamaged = false;

        /** What the reports say of the take; only when a report was asked for. */
        std::shared_ptr<const TakeSummary> summary;
    };

    /** An input left alone because its output exists (--skip-existing). */
    struct Skipped
    {
        juce::File output;
    };

    /** The frames read and decoded at a time: whole blocks of the plug-in's, near 64k. */
    int framesPerPiece (const Options& options);

    /** What became of one input. */
    using Outcome = std::variant<Result, Failure, Skipped>;

    /** A file's path for the messages and the report; an empty file is the standard stream it
        stands for. */
    juce::String displayName (const juce::File& file, bool isInput);

    /** One input (or a Mid file and a Side file) streamed block by block through the plug-in into
        a temporary file beside the output, which is put in place only when all was written. It is
        opened on the message thread, and decoded on any thread. An empty input is standard input,
        read once from start to end; an empty output is standard output, a WAV stream. */
    class FileDecoder
    {
    public:
        /** Checks the input and the output and opens the input; with --skip-existing, an output
            that exists is Skipped without opening anything. With --report, the take's summary is
            set up here. */
        static std::variant<std::unique_ptr<FileDecoder>, Failure, Skipped> open (const Options& options, const juce::File& input,
                                                                                  const juce::File& output);

        ~FileDecoder();

        double getSampleRate() const noexcept { return sampleRate; }

        /** Decodes through a plug-in prepared at the input's sample rate; stops when asked to.
            With readAhead, reading and decoding run on a thread of their own while the calling
            thread measures and writes, which is worth it when the file has the cores to itself;
            without, all is done on the calling thread, each piece while it is in that core's
            cache, as suits a batch that decodes as many files at once as there are cores. */
        std::variant<Result, Failure> decode (HostedDecoder& plugin, bool readAhead, const std::atomic<bool>& stopRequested,
                                              const std::function<void (double)>& onProgress);

    private:
        FileDecoder (const Options&, juce::File input, juce::File output);

        std::optional<Failure> openInputs();
        std::optional<Failure> chooseOutputFormat();

        const Options& options;
        const juce::File input, output;
        const bool toStandardOutput;
        juce::String name, format, bits, inputFormat, inputBits;
        double sampleRate = 0.0;
        int64_t length = 0;   // -1 for a stream, which tells only at its end

        std::optional<AudioFileLayout> layout;
        std::unique_ptr<juce::AudioFormatReader> reader, sideReader;
        std::unique_ptr<StreamReader> stream;
        std::shared_ptr<FLAC__StreamMetadata> vorbisComments;
        int numChannels = 0;
        int midChannel = 0, sideChannel = 1;
        juce::StringArray warnings;
        bool inputDamaged = false;
        std::shared_ptr<TakeSummary> summary;
    };
}
