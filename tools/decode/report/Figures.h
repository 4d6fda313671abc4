// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Outcome.h"

#include <functional>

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
    inline const juce::String notMeasured { "n/a" };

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

    /** One figure or field of a take, as every report writes it: the CSV's column, the page's
        line and the console's words, all from the same text, so that a figure reads the same
        wherever it stands. */
    struct Column
    {
        /** Where the page shows it, besides the summary table: with the take's facts, or with
            its figures. */
        enum class Place
        {
            nowhere,
            facts,
            figures
        };

        const char* csv = nullptr;    // the CSV's header; nullptr where the CSV has no column for it
        const char* label = nullptr;  // the page's name for it
        const char* unit = "";        // after the value on the page and in the console
        std::function<juce::String (const ReportRow&)> text {};
        Place place = Place::nowhere;
        bool inSummary = false;                   // in the page's table of every input
        std::optional<Check::Kind> warnedBy {};   // the check that marks it
        const char* console = nullptr;         // the console's words, "%" for the value
        bool consoleWhenWarned = false;        // on the console only when its check fails
    };

    /** Every column, in the CSV's order; those without a CSV header last. */
    const std::vector<Column>& reportColumns();

    /** Whether a column's figure is one the checks mark. */
    bool isMarked (const Column& column, const std::vector<Check>& checks);

    /** The line the decoder prints for a decoded take. */
    juce::String consoleLine (const ReportRow& row);
} // namespace decode
