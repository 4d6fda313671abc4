// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CarriedMetadata.h"
#include "DecodeInput.h"
#include "DecodeOptions.h"
#include "DecodeOutput.h"
#include "HostedDecoder.h"
#include "Outcome.h"

#include <atomic>
#include <functional>

namespace decode
{
    class PiecePipeline;

    /** The frames read and decoded at a time: whole blocks of the plug-in's, near 64k. */
    int framesPerPiece (const Options& options);

    /** One input (or a Mid file and a Side file) streamed piece by piece through the plug-in into
        its output, measured on the way as much as the options ask. It is opened on the message
        thread, and decoded on any thread. */
    class FileDecoder
    {
    public:
        /** Checks the input and the output and opens the input; with --skip-existing, an output
            that exists is Skipped without opening anything. */
        static std::variant<std::unique_ptr<FileDecoder>, Failure, Skipped> open (const Options& options, const juce::File& input,
                                                                                  const juce::File& output);

        ~FileDecoder();

        double getSampleRate() const noexcept { return in->sampleRate; }

        /** Decodes through a plug-in prepared at the input's sample rate; stops when asked to.
            With readAhead, reading and decoding run on a thread of their own (see PiecePipeline). */
        std::variant<Result, Failure> decode (HostedDecoder& plugin, bool readAhead, const std::atomic<bool>& stopRequested,
                                              const std::function<void (double)>& onProgress);

    private:
        FileDecoder (const Options&, juce::File input, juce::File output);

        std::optional<Failure> checkOutput() const;
        std::optional<Failure> chooseOutputFormat();
        Measures measuresNeeded() const;

        Result startResult (const HostedDecoder& plugin) const;
        std::variant<std::optional<BextLoudness>, Failure> measureLoudnessAhead (HostedDecoder& plugin, bool readAhead,
                                                                                 const std::atomic<bool>& stopRequested);
        std::variant<std::unique_ptr<DecodeOutput>, Failure> openOutput (Result& result, const std::optional<BextLoudness>& bext) const;
        std::optional<Failure> runPieces (HostedDecoder& plugin, DecodeOutput& out, bool readAhead,
                                          const std::atomic<bool>& stopRequested, const std::function<void (double)>& onProgress);
        std::optional<Failure> finish (HostedDecoder& plugin, DecodeOutput& out, Result& result);

        void readAndDecode (HostedDecoder& plugin, struct Piece& piece, int64_t position, TakeSummary* measuringAhead);
        void carryChunksAfterStream (DecodeOutput& out, Result& result) const;
        void writeLoudnessIntoBext (DecodeOutput& out, Result& result) const;
        bool holdsChunks() const;
        SampleCoding outputCoding() const;
        Failure interrupted() const;
        juce::String cannotHold (const juce::String& what) const;

        const Options& options;
        const juce::File input, output;
        const bool toStandardOutput;
        const juce::String name;
        juce::String format, bits;
        std::unique_ptr<DecodeInput> in;
        std::shared_ptr<TakeSummary> summary;
        int64_t written = 0;
    };
}
