// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Figures.h"

namespace decode
{
    /** The CSV a recordist reads the batch from: a header row, then one row per input with its
        output, sample rate, frames, duration, levels, peaks, overs, the correlation of L and R,
        the mono compatibility and the warnings (or the error, or why it was skipped); then the
        loudness, Side against Mid, the longest negative correlation, the take's start timecode
        and sound report fields, and what needs a look. */
    juce::String csvReportText (const std::vector<ReportRow>& rows);
} // namespace decode
