// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileDecoder.h"

namespace decode
{
    /** One input's row of a report: its result, the failure that stopped it, or that it was
        skipped. */
    struct ReportRow
    {
        juce::File input;
        Outcome outcome;
    };

    /** What every report writes where a figure was not measured: silence, a take too short for
        the figure's window, a skipped or failed input. No reader can take it for a number. */
    inline const juce::String notMeasured{ "n/a" };

    /** A figure in dB, LUFS or LU as both reports print it: two decimals, a sign on positive
        values; notMeasured when empty or infinite. */
    juce::String figureText (std::optional<double> value);

    /** A linear peak as a level in dB below full scale: "-0.98", "+3.52", "-inf". */
    juce::String peakText (float peak);

    /** Seconds with one decimal. */
    juce::String secondsText (double seconds);

    /** Where a person should look, in the order the page lists them. */
    struct Check
    {
        enum class Kind
        {
            truePeak, // above the delivery ceiling
            overs,    // samples beyond full scale
            negative, // a long run of negative correlation
            mono,     // the mono sum far below the channels
            damaged,  // the input's header and audio disagree, or its end is cut off
            skipped,
            failed
        };

        Kind kind;
        juce::String text;
    };

    /** The true peak that a delivery should stay under, dBTP. */
    constexpr double truePeakCeiling = -1.0;

    /** The longest run of negative correlation that is not worth a look, seconds. */
    constexpr double negativeCorrelationAllowance = 1.0;

    /** Mono compatibility (dB) below which the sum loses too much: an uncorrelated pair sits at
        -3 dB, a wide one near -7 dB, one with a channel's polarity turned far lower. */
    constexpr double monoCompatibilityFloor = -10.0;

    /** The checks an input's outcome fails; none for a take that is fine. */
    std::vector<Check> checksOf (const ReportRow& row);

    /** The figure for the louder channel's true peak. */
    std::optional<double> maxTruePeak (const Loudness& loudness);
} // namespace decode
