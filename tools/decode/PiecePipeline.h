// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "ExitCodes.h"

#include <atomic>
#include <functional>
#include <optional>

namespace decode
{
    /** A stretch of a take on its way through a decode: whole blocks of the plug-in's, read and
        decoded in place. */
    struct Piece
    {
        juce::AudioBuffer<float> audio;   // Mid and Side as read, then left and right
        juce::AudioBuffer<float> input;   // Mid and Side as read, kept for the summary
        juce::AudioBuffer<float> stored;  // left and right as the output's file holds them
        int numFrames = 0;
        bool isLast = false, readFailed = false;
    };

    /** The pieces of a take, each produced (read and decoded) and then consumed (measured and
        written) in order. A few pieces in flight keep the memory flat whatever the length. */
    class PiecePipeline
    {
    public:
        using Produce = std::function<void (Piece&, int64_t position)>;
        using Consume = std::function<std::optional<Failure> (const Piece&)>;

        /** Pieces of framesPerPiece, with room for the input and the stored output where asked. */
        PiecePipeline (int framesPerPiece, bool keepInput, bool keepStored, Produce, Consume);

        /** Runs until the last piece, the first failure, or a stop request, which `interrupted`
            turns into the failure to report. With readAhead, pieces are produced on a thread of
            their own while the calling thread consumes them, which is worth it when the file has
            the cores to itself; without, each piece is consumed while it is in that core's cache,
            as suits a batch that decodes as many files at once as there are cores. */
        std::optional<Failure> run (bool readAhead, const std::atomic<bool>& stopRequested,
                                    const std::function<Failure()>& interrupted);

    private:
        std::optional<Failure> runInTurn (const std::atomic<bool>& stopRequested, const std::function<Failure()>& interrupted);
        std::optional<Failure> runReadingAhead (const std::atomic<bool>& stopRequested,
                                                const std::function<Failure()>& interrupted);

        const int framesPerPiece;
        const bool keepInput, keepStored;
        const Produce produce;
        const Consume consume;
    };
}
