// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include "CarriedMetadata.h"

#include <cmath>

namespace decode
{
namespace
{
    /** A CSV field: quoted when it holds a comma, a quote or a line break, quotes doubled. */
    juce::String field (const juce::String& text)
    {
        // Only a comma, a quote, CR or LF calls for quotes; other text goes out as it is.
        if (! text.containsAnyOf (",\"\r\n"))
            return text;

        // Text such as say "hi", with a quote inside, becomes "say ""hi""".
        return "\"" + text.replace ("\"", "\"\"") + "\"";
    }

    juce::String number (double value, int decimals)
    {
        return juce::String (value, decimals);
    }
}

juce::String peakText (float peak)
{
    // A zero peak gives -inf; 0.5 gives 20 × log10 0.5, about -6.02 dB.
    return decibelsText (peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -std::numeric_limits<double>::infinity());
}

juce::String reportText (const std::vector<ReportRow>& rows)
{
    // Thirteen columns; each of the three kinds of row below fills exactly thirteen fields.
    juce::String text ("input,output,sample_rate,frames,duration_s,mid_db,side_db,peak_left_dbfs,peak_right_dbfs,"
                       "samples_beyond_full_scale,correlation,mono_compatibility_db,warnings\n");

    for (const auto& row : rows)
    {
        juce::StringArray fields { field (displayName (row.input, true)) };

        if (const auto* result = std::get_if<Result> (&row.outcome))
        {
            // A whole sample rate prints with no decimals (48000), any other with three; the
            // duration of 96000 frames at 48000 prints as 2.000.
            fields.addArray ({ field (displayName (result->output, false)),
                               number (result->sampleRate, result->sampleRate == std::floor (result->sampleRate) ? 0 : 3),
                               juce::String (result->frames),
                               number ((double) result->frames / result->sampleRate, 3),
                               decibelsText (result->midDecibels), decibelsText (result->sideDecibels),
                               peakText (result->peakLeft), peakText (result->peakRight),
                               juce::String (result->samplesBeyondFullScale),
                               juce::String::formatted ("%+.3f", result->correlation),
                               decibelsText (result->monoCompatibility),
                               field (result->warnings.joinIntoString ("; ")) });
        }
        else if (const auto* skipped = std::get_if<Skipped> (&row.outcome))
        {
            // The output's path, then ten empty fields from sample_rate through
            // mono_compatibility_db, then the reason in the warnings column.
            fields.add (field (skipped->output.getFullPathName()));

            for (int i = 0; i < 10; ++i)
                fields.add ({});

            fields.add ("skipped: the output exists");
        }
        else
        {
            const auto& failure = std::get<Failure> (row.outcome);

            // Eleven empty fields from output through mono_compatibility_db, so the message lands
            // in the warnings column.
            for (int i = 0; i < 11; ++i)
                fields.add ({});

            fields.add (field (failure.message));
        }

        // Each row ends in a line feed, the last one too.
        text << fields.joinIntoString (",") << "\n";
    }

    return text;
}
}
