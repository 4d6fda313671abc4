// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace decode
{
    /** What "-" stands for in the decoder's arguments. */
    constexpr const char* standardStreamArgument = "-";

    /** Standard input as a stream read once from start to end: it has no length, and it cannot
        go back or skip. */
    class StandardInputStream final : public juce::InputStream
    {
    public:
        juce::int64 getTotalLength() override                 { return -1; }
        bool isExhausted() override                           { return exhausted; }
        juce::int64 getPosition() override                    { return position; }
        bool setPosition (juce::int64 newPosition) override   { return newPosition == position; }

        /** As many bytes as asked for, fewer only at the end of the input or on a read error. */
        int read (void* destBuffer, int maxBytesToRead) override;

        /** Whether a read failed for another reason than the end of the input. */
        bool failed() const noexcept { return error; }

    private:
        juce::int64 position = 0;
        bool exhausted = false, error = false;
    };

    /** Standard output as a stream that only goes forward, remembering why a write failed. */
    class StandardOutputStream final : public juce::OutputStream
    {
    public:
        ~StandardOutputStream() override;

        void flush() override;
        bool setPosition (juce::int64 newPosition) override   { return newPosition == position; }
        juce::int64 getPosition() override                    { return position; }
        bool write (const void* data, size_t numBytes) override;

        /** Flushes what is buffered; false if any write so far has failed. */
        bool finish();

        /** What went wrong, for the message: the reader went away, or the system's reason. */
        juce::String failureText() const;

    private:
        juce::int64 position = 0;
        int errorNumber = 0;
    };
}
