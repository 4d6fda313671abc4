// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExitCodes.h"
#include "measure/TakeSummary.h"

#include <memory>
#include <variant>

namespace decode
{
    /** What one decoded file came to: where it went, at which levels, what it measured and what
        a recordist should be told of it. */
    struct Result
    {
        juce::File output;
        double sampleRate = 0.0;
        int64_t frames = 0;
        double midDecibels = 0.0, sideDecibels = 0.0;   // -infinity for silence

        /** Said once for each file: a damaged header, metadata the output cannot hold, an input
            pair of different lengths. */
        juce::StringArray warnings;

        /** Whether the input's header and its audio disagree, or its end cut off a chunk. */
        bool inputDamaged = false;

        /** Everything measured of the take, as much as the decode was asked for. */
        std::shared_ptr<const TakeSummary> summary;
    };

    /** An input left alone because its output exists (--skip-existing). */
    struct Skipped
    {
        juce::File output;
    };

    /** What became of one input. */
    using Outcome = std::variant<Result, Failure, Skipped>;

    /** A file's path for the messages and the report; an empty file is the standard stream it
        stands for. */
    juce::String displayName (const juce::File& file, bool isInput);
}
