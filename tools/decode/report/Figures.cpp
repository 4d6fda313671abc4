// SPDX-License-Identifier: GPL-3.0-or-later
#include "Figures.h"

#include "CarriedMetadata.h"

#include <cmath>

namespace decode
{
    juce::String figureText (std::optional<double> value)
    {
        if (! value.has_value() || ! std::isfinite (*value))
            return notMeasured;

        return decibelsText (*value);
    }

    juce::String peakText (float peak)
    {
        return decibelsText (peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -HUGE_VAL);
    }

    juce::String secondsText (double seconds)
    {
        return juce::String (seconds, 1);
    }

    std::optional<double> maxTruePeak (const Loudness& loudness)
    {
        const auto peak = std::max (loudness.truePeak[0], loudness.truePeak[1]);
        return std::isfinite (peak) ? std::optional<double> (peak) : std::nullopt;
    }

    std::vector<Check> checksOf (const ReportRow& row)
    {
        using Kind = Check::Kind;

        if (std::holds_alternative<Skipped> (row.outcome))
            return { { Kind::skipped, "skipped: the output exists" } };

        if (const auto* failure = std::get_if<Failure> (&row.outcome))
            return { { Kind::failed, "not decoded: " + failure->message } };

        const auto& result = std::get<Result> (row.outcome);
        std::vector<Check> checks;

        if (result.summary != nullptr)
            if (const auto peak = maxTruePeak (result.summary->getLoudness());
                peak.has_value() && *peak > truePeakCeiling)
                checks.push_back ({ Kind::truePeak, "true peak " + figureText (peak) + " dBTP, above "
                                                        + figureText (truePeakCeiling) });

        if (result.samplesBeyondFullScale > 0)
            checks.push_back (
                { Kind::overs, juce::String (result.samplesBeyondFullScale) + " samples beyond full scale" });

        if (result.summary != nullptr && result.summary->longestNegativeCorrelation() > negativeCorrelationAllowance)
        {
            const auto& summary = *result.summary;
            const auto start = summary.longestNegativeCorrelationStart();
            const auto where = summary.getMetadata().hasTimecode() ? summary.getMetadata().timecodeAt (start)
                                                                   : secondsText (start) + " s";
            checks.push_back ({ Kind::negative, "negative correlation for "
                                                    + secondsText (summary.longestNegativeCorrelation()) + " s from "
                                                    + where });
        }

        if (result.frames > 0 && result.monoCompatibility < monoCompatibilityFloor)
            checks.push_back ({ Kind::mono, "mono compatibility " + decibelsText (result.monoCompatibility) + " dB" });

        if (result.inputDamaged)
            checks.push_back ({ Kind::damaged, "damaged input: " + result.warnings.joinIntoString ("; ") });

        return checks;
    }
} // namespace decode
