// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileDecoder.h"

namespace decode
{
    /** One input's row of the report: its result, the failure that stopped it, or that it was
        skipped. */
    struct ReportRow
    {
        juce::File input;
        Outcome outcome;
    };

    /** The CSV a recordist reads the batch from: a header row, then one row per input with its
        output, sample rate, frames, duration, levels, peaks, overs, the correlation of L and R,
        the mono compatibility and the warnings (or the error, or why it was skipped). */
    juce::String reportText (const std::vector<ReportRow>& rows);

    /** A linear peak as a level in dB below full scale: "-0.98", "+3.52", "-inf". */
    juce::String peakText (float peak);
}
