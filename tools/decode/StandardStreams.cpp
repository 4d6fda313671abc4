// SPDX-License-Identifier: GPL-3.0-or-later
#include "StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace decode
{
int StandardInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;

    // A pipe hands over what its writer has written so far: keep reading until all is here.
    while (done < maxBytesToRead && ! exhausted)
    {
        // A pipe can return fewer bytes than asked for. A return of zero ends the loop, either at
        // the end of the input or on an error.
        const auto got = std::fread (dest + done, 1, (size_t) (maxBytesToRead - done), stdin);
        done += (int) got;

        if (got == 0)
        {
            exhausted = true;
            // ferror separates a read error from an ordinary end, so failed() stays false at a
            // clean end.
            error = std::ferror (stdin) != 0;
        }
    }

    position += done;
    return done;
}

//==============================================================================
StandardOutputStream::~StandardOutputStream()
{
    flush();
}

void StandardOutputStream::flush()
{
    // Only the first error is kept. If errno gives no reason, EIO stands in.
    if (errorNumber == 0 && std::fflush (stdout) != 0)
        errorNumber = errno != 0 ? errno : EIO;
}

bool StandardOutputStream::write (const void* data, size_t numBytes)
{
    // After a failure every write is refused, so errorNumber keeps the first cause and position
    // stops growing.
    if (errorNumber != 0)
        return false;

    // errno is cleared so that a value left over from an earlier call is not taken as this write's
    // reason.
    errno = 0;

    if (std::fwrite (data, 1, numBytes, stdout) != numBytes)
    {
        errorNumber = errno != 0 ? errno : EIO;
        return false;
    }

    position += (juce::int64) numBytes;
    return true;
}

bool StandardOutputStream::finish()
{
    flush();
    return errorNumber == 0;
}

juce::String StandardOutputStream::failureText() const
{
    if (errorNumber == EPIPE)
        return "standard output: its reader went away before the end";

    return "standard output: cannot write (" + juce::String (std::strerror (errorNumber)) + ")";
}
}
