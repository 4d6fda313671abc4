// SPDX-License-Identifier: GPL-3.0-or-later
#include "Figures.h"

#include "CarriedMetadata.h"

#include <cmath>

namespace decode
{
namespace
{
    using Kind = Check::Kind;
    using Place = Column::Place;

    //==============================================================================
    // The one formatter of each kind of figure.

    /** dB, LUFS or LU: two decimals, a sign on positive values; notMeasured when empty or
        infinite. */
    juce::String loudnessText (std::optional<double> value)
    {
        // An absent value and a non-finite one (NaN, +inf or -inf) both read as notMeasured; a
        // silent take's integrated loudness therefore shows as n/a and never as "-inf".
        if (! value.has_value() || ! std::isfinite (*value))
            return notMeasured;

        return decibelsText (*value);
    }

    /** A level that silence gives as -inf: two decimals, a sign on positive values. */
    juce::String levelText (std::optional<double> decibels)
    {
        // A present value goes to decibelsText even when it is -inf, so silence reaches the page
        // as a level; only an absent value becomes notMeasured.
        return decibels.has_value() ? decibelsText (*decibels) : notMeasured;
    }

    /** A linear peak as a level below full scale: "-0.98", "+3.52", "-inf". */
    juce::String peakText (float peak)
    {
        // Converts with 20·log10: a peak of 0.8933 gives about -0.98 and 1.5 gives +3.52. A peak
        // of zero or below has no logarithm, so it becomes -HUGE_VAL and is written as "-inf".
        return decibelsText (peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -HUGE_VAL);
    }

    juce::String correlationText (std::optional<double> correlation)
    {
        // Always three decimals with a sign: 0.5 gives "+0.500" and -0.25 gives "-0.250". An
        // absent value, as silence gives, becomes notMeasured.
        return correlation.has_value() ? juce::String::formatted ("%+.3f", *correlation) : notMeasured;
    }

    juce::String secondsText (double seconds)
    {
        // One decimal place: 2.34 s gives "2.3". It is used both for the column and for the check
        // text, so the two agree.
        return juce::String (seconds, 1);
    }

    std::optional<double> maxTruePeak (const Loudness& loudness)
    {
        // Takes the louder channel. result() stores -HUGE_VAL for a channel whose true peak is
        // zero, so a silent pair gives an empty optional rather than -inf.
        const auto peak = std::max (loudness.truePeak[0], loudness.truePeak[1]);
        return std::isfinite (peak) ? std::optional<double> (peak) : std::nullopt;
    }

    //==============================================================================
    /** A column's text: from a decoded take's result and summary, `otherwise` for an input that
        was skipped or failed. */
    template <typename FromResult>
    std::function<juce::String (const ReportRow&)> ofTake (juce::String otherwise, FromResult fromResult)
    {
        // Both captures are by value because the lambda outlives this call: it is kept in the
        // static vector that reportColumns builds.
        return [otherwise, fromResult] (const ReportRow& row)
        {
            // Only a decoded take reaches fromResult, and the summary is dereferenced without a
            // test, so every Result must carry a summary.
            if (const auto* result = std::get_if<Result> (&row.outcome))
                return juce::String (fromResult (*result, *result->summary));

            // Skipped and failed inputs both get `otherwise`: blank for the first columns and
            // notMeasured for the measured ones.
            return otherwise;
        };
    }

    // The columns the CSV has had from the first carry nothing for an input not decoded; those
    // that came with the loudness say it was not measured.
    const juce::String blank;

    /** The columns the CSV has had from the first: the take, its decode and its levels. */
    std::vector<Column> decodeColumns()
    {
        // The order of this list is the CSV's column order, and every report walks it in that
        // order. Sample rate prints whole numbers bare (48000 gives "48000") and any other rate
        // with three decimals. Duration is frames over rate, so 96000 frames at 48000 Hz gives
        // "2.000".
        return {
            { "input", "Input", "", [] (const ReportRow& row) { return displayName (row.input, true); } },
            { "output", "Output", "",
              [] (const ReportRow& row)
              {
                  // A skipped input shows the full path of the output that stopped it. A decoded
                  // one shows the output's displayName instead.
                  if (const auto* skipped = std::get_if<Skipped> (&row.outcome))
                      return skipped->output.getFullPathName();

                  const auto* result = std::get_if<Result> (&row.outcome);
                  // A failed input has no output, so the cell is empty.
                  return result != nullptr ? displayName (result->output, false) : juce::String();
              },
              Place::facts },
            { "sample_rate", "Sample rate", "Hz",
              ofTake (blank, [] (const Result& r, const TakeSummary&)
                      { return juce::String (r.sampleRate, r.sampleRate == std::floor (r.sampleRate) ? 0 : 3); }),
              Place::facts },
            { "frames", "Frames", "", ofTake (blank, [] (const Result& r, const TakeSummary&) { return juce::String (r.frames); }),
              Place::facts },
            { "duration_s", "Duration", "s",
              ofTake (blank, [] (const Result& r, const TakeSummary&) { return juce::String ((double) r.frames / r.sampleRate, 3); }),
              Place::facts, true },
            { "mid_db", "Mid level", "dB", ofTake (blank, [] (const Result& r, const TakeSummary&) { return decibelsText (r.midDecibels); }),
              Place::facts },
            { "side_db", "Side level", "dB",
              ofTake (blank, [] (const Result& r, const TakeSummary&) { return decibelsText (r.sideDecibels); }), Place::facts },
            { "peak_left_dbfs", "Sample peak L", "dBFS", ofTake (blank, [] (const Result&, const TakeSummary& s) { return peakText (s.getPeak (0)); }),
              Place::figures, false, std::nullopt, "peak L %" },
            { "peak_right_dbfs", "Sample peak R", "dBFS",
              ofTake (blank, [] (const Result&, const TakeSummary& s) { return peakText (s.getPeak (1)); }), Place::figures, false,
              std::nullopt, "R %" },
            { "samples_beyond_full_scale", "Samples beyond full scale", "",
              ofTake (blank, [] (const Result&, const TakeSummary& s) { return juce::String (s.getSamplesBeyondFullScale()); }),
              Place::figures, false, Kind::overs, "% samples beyond full scale", true },
            { "correlation", "Correlation", "",
              ofTake (blank, [] (const Result&, const TakeSummary& s) { return correlationText (s.correlation()); }), Place::figures,
              false, Kind::negative, "correlation %" },
            { "mono_compatibility_db", "Mono compatibility", "dB",
              ofTake (blank, [] (const Result&, const TakeSummary& s) { return levelText (s.monoCompatibility()); }), Place::figures,
              false, Kind::mono },
            { "warnings", "Warnings", "",
              [] (const ReportRow& row)
              {
                  // This is the same text as the skipped check in checksOf, so the CSV and the
                  // page say it alike.
                  if (std::holds_alternative<Skipped> (row.outcome))
                      return juce::String ("skipped: the output exists");

                  if (const auto* failure = std::get_if<Failure> (&row.outcome))
                      return failure->message;

                  // The two branches above leave only Result, so std::get cannot throw here. The
                  // take's warnings are joined with "; ".
                  return std::get<Result> (row.outcome).warnings.joinIntoString ("; ");
              } },
        };
    }

    /** The columns that came with the loudness, the metadata and the checks. */
    std::vector<Column> measuredColumns()
    {
        // These columns follow the decode columns. A take that was not decoded shows notMeasured
        // here rather than blank. The last entry has no CSV header and Place::nowhere: it shows
        // only in the page's summary table, as the louder of the two true peaks.
        return {
            { "integrated_lufs", "Integrated loudness", "LUFS",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return loudnessText (s.getLoudness().integrated); }),
              Place::figures, true },
            { "loudness_range_lu", "Loudness range", "LU",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return loudnessText (s.getLoudness().range); }),
              Place::figures },
            { "max_momentary_lufs", "Max. momentary loudness", "LUFS",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return loudnessText (s.getLoudness().maxMomentary); }),
              Place::figures },
            { "max_short_term_lufs", "Max. short-term loudness", "LUFS",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return loudnessText (s.getLoudness().maxShortTerm); }),
              Place::figures },
            { "true_peak_left_dbtp", "True peak L", "dBTP",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return loudnessText (s.getLoudness().truePeak[0]); }),
              Place::figures, false, Kind::truePeak },
            { "true_peak_right_dbtp", "True peak R", "dBTP",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return loudnessText (s.getLoudness().truePeak[1]); }),
              Place::figures, false, Kind::truePeak },
            { "true_peak_oversampling", "True peak oversampled", "",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s)
                      { return juce::String (s.getLoudness().truePeakOversampling) + "x"; }),
              Place::figures },
            { "side_minus_mid_db", "Side against Mid (input)", "dB",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return loudnessText (s.sideMinusMid()); }),
              Place::figures },
            { "longest_negative_correlation_s", "Longest negative correlation", "s",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return secondsText (s.longestNegativeCorrelation()); }),
              Place::figures, false, Kind::negative },
            { "start_timecode", "Start", "",
              ofTake (blank, [] (const Result&, const TakeSummary& s) { return s.getMetadata().timecodeAt (0.0); }), Place::facts, true },
            { "scene", "Scene", "", ofTake (blank, [] (const Result&, const TakeSummary& s) { return s.getMetadata().scene; }),
              Place::facts, true },
            { "take", "Take", "", ofTake (blank, [] (const Result&, const TakeSummary& s) { return s.getMetadata().take; }),
              Place::facts, true },
            { "tape", "Tape", "", ofTake (blank, [] (const Result&, const TakeSummary& s) { return s.getMetadata().tape; }),
              Place::facts },
            { "note", "Note", "", ofTake (blank, [] (const Result&, const TakeSummary& s) { return s.getMetadata().note; }),
              Place::facts },
            { "checks", "Needs a look", "",
              [] (const ReportRow& row)
              {
                  // The "Needs a look" cell lists every check's text in checksOf's order, so a
                  // skipped or failed input carries its reason here too.
                  juce::StringArray texts;

                  for (const auto& check : checksOf (row))
                      texts.add (check.text);

                  // With no checks this gives an empty cell.
                  return texts.joinIntoString ("; ");
              } },
            { nullptr, "True peak", "dBTP",
              ofTake (notMeasured, [] (const Result&, const TakeSummary& s) { return loudnessText (maxTruePeak (s.getLoudness())); }),
              Place::nowhere, true, Kind::truePeak },
        };
    }
} // namespace

// The list is built once, on the first call. Initialising a function-local static is thread-safe
// in C++11. Every report and the console get the same vector by reference.
const std::vector<Column>& reportColumns()
{
    static const auto columns = []
    {
        auto all = decodeColumns();
        const auto measured = measuredColumns();
        // The measured columns go after the decode columns, so the columns the CSV has always had
        // keep their positions.
        all.insert (all.end(), measured.begin(), measured.end());
        return all;
    }();

    return columns;
}

// A column without warnedBy is never marked. One with it is marked when any check has the same
// kind; a truePeak check marks both true peak columns and the summary's true peak.
bool isMarked (const Column& column, const std::vector<Check>& checks)
{
    return column.warnedBy.has_value()
        && std::any_of (checks.begin(), checks.end(), [&] (const Check& check) { return check.kind == *column.warnedBy; });
}

// The row must hold a Result: the std::get below throws bad_variant_access for a skipped or failed
// row.
juce::String consoleLine (const ReportRow& row)
{
    const auto checks = checksOf (row);
    // Parts are collected in two passes. The first takes columns with console text and
    // consoleWhenWarned false. The second takes those with it true, and only when marked. An
    // example line is "<output>: peak L -0.98 dBFS, R -1.20 dBFS, correlation +0.850, 12 samples
    // beyond full scale"; a unit follows its value after a space, and a column without a unit gets
    // no space.
    juce::StringArray parts;

    // What every line shows, then what shows only when it needs a look.
    for (const auto whenWarned : { false, true })
        for (const auto& column : reportColumns())
            if (column.console != nullptr && column.consoleWhenWarned == whenWarned && (! whenWarned || isMarked (column, checks)))
                parts.add (juce::String (column.console)
                               .replace ("%", column.text (row) + (*column.unit != 0 ? juce::String (" ") + column.unit : "")));

    return displayName (std::get<Result> (row.outcome).output, false) + ": " + parts.joinIntoString (", ");
}

// A skipped or failed row gets exactly one check and nothing else. A decoded take's checks are
// pushed in Kind order, which is the order the page lists them.
std::vector<Check> checksOf (const ReportRow& row)
{
    if (std::holds_alternative<Skipped> (row.outcome))
        return { { Kind::skipped, "skipped: the output exists" } };

    if (const auto* failure = std::get_if<Failure> (&row.outcome))
        return { { Kind::failed, "not decoded: " + failure->message } };

    const auto& result = std::get<Result> (row.outcome);
    const auto& summary = *result.summary;
    std::vector<Check> checks;

    // The check fires strictly above -1 dBTP: -0.5 gives "true peak -0.50 dBTP, above -1.00". A
    // silent take has no true peak and so no check.
    if (const auto peak = maxTruePeak (summary.getLoudness()); peak.has_value() && *peak > truePeakCeiling)
        checks.push_back ({ Kind::truePeak, "true peak " + loudnessText (peak) + " dBTP, above " + loudnessText (truePeakCeiling) });

    // A single sample beyond full scale is enough to fire this check.
    if (summary.getSamplesBeyondFullScale() > 0)
        checks.push_back ({ Kind::overs, juce::String (summary.getSamplesBeyondFullScale()) + " samples beyond full scale" });

    // The run must be strictly longer than the allowance, so a run of exactly 1.0 s passes.
    if (summary.longestNegativeCorrelation() > negativeCorrelationAllowance)
    {
        const auto start = summary.longestNegativeCorrelationStart();
        // The start is given as the take's timecode when its metadata has one, otherwise as
        // seconds from the start of the file, e.g. "12.5 s".
        const auto where = summary.getMetadata().hasTimecode() ? summary.getMetadata().timecodeAt (start) : secondsText (start) + " s";
        checks.push_back ({ Kind::negative, "negative correlation for " + secondsText (summary.longestNegativeCorrelation())
                                                + " s from " + where });
    }

    // An absent mono compatibility, as silence gives, raises no check. Only values below -10 dB
    // do.
    if (const auto mono = summary.monoCompatibility(); mono.has_value() && *mono < monoCompatibilityFloor)
        checks.push_back ({ Kind::mono, "mono compatibility " + levelText (mono) + " dB" });

    // This text repeats every warning of the take. takeSection therefore leaves out its separate
    // warnings list when this check is present.
    if (result.inputDamaged)
        checks.push_back ({ Kind::damaged, "damaged input: " + result.warnings.joinIntoString ("; ") });

    return checks;
}
} // namespace decode
