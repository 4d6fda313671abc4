// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace decode
{
    /** A thread that does one piece of work at a time while the thread that gave it does
        another: a take's measuring split in two where the take has a core to spare. */
    class SecondThread final
    {
    public:
        SecondThread();
        ~SecondThread();

        /** Starts the work; the previous piece must be finished. */
        void start (std::function<void()> work);

        /** Waits until the work started last is done. */
        void finish();

    private:
        void run();

        std::mutex mutex;
        std::condition_variable changed;
        std::function<void()> work;
        bool quit = false;
        std::thread thread;
    };
} // namespace decode
