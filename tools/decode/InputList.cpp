// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputList.h"

#include "StandardStreams.h"

namespace decode
{
// Scans byte by byte for the separator, so "a\r\n\nb" gives "a" and "b": the CR is trimmed and the
// empty middle line dropped. A last name with no separator after it is still taken, because the
// loop stops at the end of the data rather than at a separator.
juce::StringArray namesInList (const juce::MemoryBlock& list, bool nullSeparated)
{
    const auto* text = static_cast<const char*> (list.getData());
    const auto size = list.getSize();
    const auto separator = nullSeparated ? '\0' : '\n';
    juce::StringArray names;

    for (size_t start = 0; start < size;)
    {
        auto end = start;

        while (end < size && text[end] != separator)
            ++end;

        auto length = end - start;

        // CR is trimmed only in newline mode; with NUL separators a trailing CR is part of the
        // name.
        if (! nullSeparated && length > 0 && text[start + length - 1] == '\r')
            --length;

        if (length > 0)
            names.add (juce::String::fromUTF8 (text + start, (int) length));

        // Skipping the separator moves `start` past `size` after the last entry, which ends the
        // loop.
        start = end + 1;
    }

    return names;
}

std::variant<juce::StringArray, Failure> readInputList (const juce::String& source, bool nullSeparated)
{
    juce::MemoryBlock list;

    if (source == standardStreamArgument)
    {
        StandardInputStream in;
        // A length of -1 reads until the stream ends, so the whole list is buffered before it is
        // split.
        juce::MemoryOutputStream (list, false).writeFromInputStream (in, -1);

        if (in.failed())
            return Failure { inputUnreadable, "--files-from: cannot read the list from standard input" };
    }
    else
    {
        // A relative list path is taken from the working directory; an absolute one stands as
        // given.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (source);

        if (! file.existsAsFile() || ! file.loadFileAsData (list))
            return Failure { inputUnreadable, "--files-from: " + file.getFullPathName() + ": cannot read the list of inputs" };
    }

    auto names = namesInList (list, nullSeparated);

    // A list holding only separators, blank lines or CRs leaves no names and counts as a usage
    // error, not a read failure.
    if (names.isEmpty())
        return Failure { usageError, "--files-from " + source + ": the list names no inputs" };

    return names;
}
}
