// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecondThread.h"

namespace decode
{
    // The thread is the last member, so it starts only after the mutex, the condition and quit
    // have been constructed.
    SecondThread::SecondThread() : thread ([this] { run(); }) {}

    SecondThread::~SecondThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // quit is set under the lock so that run() cannot miss it between its check and its
            // wait.
            quit = true;
        }
        changed.notify_all();
        // run() returns only once no work is pending, so a started piece always completes before
        // destruction.
        thread.join();
    }

    void SecondThread::start (std::function<void()> newWork)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            work = std::move (newWork);
        }
        changed.notify_all();
    }

    void SecondThread::finish()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // This returns at once if no work was started; otherwise it waits for run() to clear work.
        changed.wait (lock, [this] { return work == nullptr; });
    }

    void SecondThread::run()
    {
        for (;;)
        {
            std::function<void()> next;
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [this] { return quit || work != nullptr; });

                // On quit with work still pending, the work is run first; only an empty slot ends
                // the loop.
                if (work == nullptr)
                    return;

                // The work is copied so that it runs outside the lock, leaving start() and
                // finish() free to take the mutex.
                next = work;
            }

            next();
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // work is cleared only after the piece has run, and the notify wakes finish().
                work = nullptr;
            }
            changed.notify_all();
        }
    }
} // namespace decode
