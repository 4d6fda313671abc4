// SPDX-License-Identifier: GPL-3.0-or-later
#include "PiecePipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace decode
{
namespace
{
    // The audio buffer is always two channels of framesPerPiece; input and stored are sized only
    // when asked for and stay empty otherwise.
    std::deque<std::unique_ptr<Piece>> makePieces (size_t count, int framesPerPiece, bool keepInput, bool keepStored)
    {
        std::deque<std::unique_ptr<Piece>> pieces;

        for (size_t i = 0; i < count; ++i)
        {
            pieces.push_back (std::make_unique<Piece>());
            pieces.back()->audio.setSize (2, framesPerPiece);

            if (keepInput)
                pieces.back()->input.setSize (2, framesPerPiece);

            if (keepStored)
                pieces.back()->stored.setSize (2, framesPerPiece);
        }

        return pieces;
    }
}

PiecePipeline::PiecePipeline (int frames, bool input, bool stored, Produce p, Consume c)
    : framesPerPiece (frames), keepInput (input), keepStored (stored), produce (std::move (p)), consume (std::move (c))
{
}

std::optional<Failure> PiecePipeline::run (bool readAhead, const std::atomic<bool>& stopRequested,
                                           const std::function<Failure()>& interrupted)
{
    return readAhead ? runReadingAhead (stopRequested, interrupted) : runInTurn (stopRequested, interrupted);
}

std::optional<Failure> PiecePipeline::runInTurn (const std::atomic<bool>& stopRequested, const std::function<Failure()>& interrupted)
{
    // One piece is reused for every position, so memory stays one piece whatever the length.
    auto piece = std::move (makePieces (1, framesPerPiece, keepInput, keepStored).front());

    // The position steps by framesPerPiece whatever numFrames the piece got, so only the last
    // piece may be shorter.
    for (int64_t position = 0;; position += framesPerPiece)
    {
        // The stop flag is read before each piece, so a stop that arrives during a piece takes
        // effect once that piece is consumed.
        if (stopRequested.load())
            return interrupted();

        produce (*piece, position);

        if (auto failure = consume (*piece))
            return failure;

        if (piece->isLast)
            return std::nullopt;
    }
}

std::optional<Failure> PiecePipeline::runReadingAhead (const std::atomic<bool>& stopRequested,
                                                       const std::function<Failure()>& interrupted)
{
    // Three pieces circle from spare to the producer, to ready, to the consumer and back to spare,
    // so the reader can run at most three pieces ahead.
    auto spare = makePieces (3, framesPerPiece, keepInput, keepStored);
    std::deque<std::unique_ptr<Piece>> ready;
    std::mutex mutex;
    std::condition_variable changed;
    bool producerDone = false, abandon = false;

    std::thread producer ([&]
    {
        for (int64_t position = 0;; position += framesPerPiece)
        {
            std::unique_ptr<Piece> piece;
            {
                std::unique_lock<std::mutex> lock (mutex);
                // The producer blocks until a spare piece is returned or the consumer abandons it.
                changed.wait (lock, [&] { return abandon || ! spare.empty(); });

                if (abandon)
                    break;

                piece = std::move (spare.front());
                spare.pop_front();
            }

            produce (*piece, position);
            // A failed read also ends production; that piece still goes to ready so the consumer
            // sees it.
            const auto finished = piece->readFailed || piece->isLast;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                ready.push_back (std::move (piece));
            }
            changed.notify_all();

            if (finished)
                break;
        }

        // producerDone is set under the lock only after the last push, and the consumer stops only
        // when ready is empty as well, so each produced piece is consumed.
        const std::lock_guard<std::mutex> lock (mutex);
        producerDone = true;
        changed.notify_all();
    });

    // Stops the reading thread early, after a failure or a stop request.
    const auto abandonWith = [&] (Failure failure)
    {
        {
            // A producer waiting for a spare piece wakes and exits; one inside produce finishes
            // that piece first. The join is needed because the thread holds these locals by
            // reference.
            const std::lock_guard<std::mutex> lock (mutex);
            abandon = true;
        }
        changed.notify_all();
        producer.join();
        return failure;
    };

    for (;;)
    {
        std::unique_ptr<Piece> piece;
        {
            std::unique_lock<std::mutex> lock (mutex);

            // Woken now and then to notice Ctrl-C while the reader is busy.
            while (ready.empty() && ! producerDone && ! stopRequested.load())
                changed.wait_for (lock, std::chrono::milliseconds (50));

            if (ready.empty() && producerDone)
                break;

            if (! ready.empty())
            {
                piece = std::move (ready.front());
                ready.pop_front();
            }
        }

        // A piece just taken is dropped when a stop has been requested.
        if (stopRequested.load())
            return abandonWith (interrupted());

        if (piece == nullptr)
            continue;

        if (auto failure = consume (*piece))
            return abandonWith (*failure);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            spare.push_back (std::move (piece));
        }
        changed.notify_all();
    }

    producer.join();

    // A stop that arrives after the last piece is still reported as an interruption.
    if (stopRequested.load())
        return interrupted();

    return std::nullopt;
}
}
