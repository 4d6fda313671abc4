// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include "ExitCodes.h"

#include <variant>

namespace decode
{
    /** The names a list of inputs holds: one a line (a line may end in CR LF), or each ending in
        a NUL byte, so that names with line breaks in them pass too. Empty entries are skipped. */
    juce::StringArray namesInList (const juce::MemoryBlock& list, bool nullSeparated);

    /** Reads a --files-from list from a file, or from standard input for "-". */
    std::variant<juce::StringArray, Failure> readInputList (const juce::String& source, bool nullSeparated);
}
