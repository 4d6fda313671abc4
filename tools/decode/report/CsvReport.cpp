// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvReport.h"

#include "CarriedMetadata.h"

#include <cmath>

namespace decode
{
    namespace
    {
        /** A CSV field: quoted when it holds a comma, a quote or a line break, quotes doubled. */
        juce::String field (const juce::String& text)
        {
            if (! text.containsAnyOf (",\"\r\n"))
                return text;

            return "\"" + text.replace ("\"", "\"\"") + "\"";
        }

        /** The columns after the warnings that come from the take's summary: figures, then texts. */
        constexpr int numberOfFigureColumns = 9, numberOfMetadataColumns = 5;

        /** The summary's columns of an input that was not decoded: nothing measured, nothing read. */
        void addUnmeasured (juce::StringArray& fields)
        {
            for (int i = 0; i < numberOfFigureColumns; ++i)
                fields.add (notMeasured);

            for (int i = 0; i < numberOfMetadataColumns; ++i)
                fields.add ({});
        }

        juce::String number (double value, int decimals)
        {
            return juce::String (value, decimals);
        }
    } // namespace

    juce::String csvReportText (const std::vector<ReportRow>& rows)
    {
        juce::String text (
            "input,output,sample_rate,frames,duration_s,mid_db,side_db,peak_left_dbfs,peak_right_dbfs,"
            "samples_beyond_full_scale,correlation,mono_compatibility_db,warnings,"
            "integrated_lufs,loudness_range_lu,max_momentary_lufs,max_short_term_lufs,true_peak_left_dbtp,"
            "true_peak_right_dbtp,true_peak_oversampling,side_minus_mid_db,longest_negative_correlation_s,"
            "start_timecode,scene,take,tape,note,checks\n");

        for (const auto& row : rows)
        {
            juce::StringArray fields{ field (displayName (row.input, true)) };

            if (const auto* result = std::get_if<Result> (&row.outcome))
            {
                fields.addArray (
                    { field (displayName (result->output, false)),
                      number (result->sampleRate, result->sampleRate == std::floor (result->sampleRate) ? 0 : 3),
                      juce::String (result->frames), number ((double) result->frames / result->sampleRate, 3),
                      decibelsText (result->midDecibels), decibelsText (result->sideDecibels),
                      peakText (result->peakLeft), peakText (result->peakRight),
                      juce::String (result->samplesBeyondFullScale),
                      juce::String::formatted ("%+.3f", result->correlation), decibelsText (result->monoCompatibility),
                      field (result->warnings.joinIntoString ("; ")) });

                if (const auto* summary = result->summary.get())
                {
                    const auto loudness = summary->getLoudness();
                    const auto& metadata = summary->getMetadata();
                    fields.addArray ({ figureText (loudness.integrated), figureText (loudness.range),
                                       figureText (loudness.maxMomentary), figureText (loudness.maxShortTerm),
                                       figureText (loudness.truePeak[0]), figureText (loudness.truePeak[1]),
                                       juce::String (loudness.truePeakOversampling) + "x",
                                       figureText (summary->sideMinusMid()),
                                       secondsText (summary->longestNegativeCorrelation()), metadata.timecodeAt (0.0),
                                       field (metadata.scene), field (metadata.take), field (metadata.tape),
                                       field (metadata.note) });
                }
                else
                {
                    addUnmeasured (fields);
                }
            }
            else if (const auto* skipped = std::get_if<Skipped> (&row.outcome))
            {
                fields.add (field (skipped->output.getFullPathName()));

                for (int i = 0; i < 10; ++i)
                    fields.add ({});

                fields.add ("skipped: the output exists");

                addUnmeasured (fields);
            }
            else
            {
                const auto& failure = std::get<Failure> (row.outcome);

                for (int i = 0; i < 11; ++i)
                    fields.add ({});

                fields.add (field (failure.message));

                addUnmeasured (fields);
            }

            juce::StringArray checks;

            for (const auto& check : checksOf (row))
                checks.add (check.text);

            fields.add (field (checks.joinIntoString ("; ")));

            text << fields.joinIntoString (",") << "\n";
        }

        return text;
    }
} // namespace decode
