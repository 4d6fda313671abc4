// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlReport.h"

#include "CarriedMetadata.h"
#include "Plots.h"
#include "TervaneVersion.h"

namespace decode
{
    namespace
    {
        // The whole stylesheet is embedded so the page needs no other file. The print rules keep
        // each take's section on one page where possible and force the flags, the warned cells and
        // the correlation plot's red bars and grey quiet stretches to print in colour.
        const char* const styles = R"css(
:root { color-scheme: light; --ink: #1d232b; --muted: #5d6875; --rule: #d5dae0; --warn: #b3261e; --warn-bg: #fdecea; }
* { box-sizing: border-box; }
body { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", sans-serif; color: var(--ink); margin: 0 auto; padding: 1rem; max-width: 64rem; }
h1 { font-size: 1.4rem; margin: 0 0 .25rem; }
h2 { font-size: 1.15rem; margin: 0 0 .5rem; overflow-wrap: anywhere; }
p.lead { color: var(--muted); margin: 0 0 1rem; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { padding: .3rem .5rem; border-bottom: 1px solid var(--rule); text-align: right; vertical-align: top; }
th:first-child, td.name, td.checks, th.text, td.text { text-align: left; }
td.name { overflow-wrap: anywhere; min-width: 8rem; }
thead th { font-weight: 600; border-bottom: 2px solid var(--ink); white-space: nowrap; }
td.warn, li.warn { color: var(--warn); background: var(--warn-bg); font-weight: 600; }
.flag { display: inline-block; margin: 0 .2rem .2rem 0; padding: 0 .35rem; border-radius: .25rem; background: var(--warn); color: #fff; font-size: .8rem; white-space: nowrap; }
.ok { color: var(--muted); }
section.take { border-top: 2px solid var(--ink); margin-top: 2rem; padding-top: .75rem; }
dl.metadata { display: grid; grid-template-columns: max-content 1fr; gap: .1rem .75rem; margin: 0 0 .75rem; }
dl.metadata dt { color: var(--muted); }
dl.metadata dd { margin: 0; overflow-wrap: anywhere; }
table.figures td:first-child { text-align: left; color: var(--muted); }
ul.checks { padding-left: 1.2rem; }
.pictures { display: flex; flex-wrap: wrap; gap: 1rem; align-items: flex-start; }
.plots { flex: 1 1 28rem; min-width: 0; }
figure { margin: 0 0 .5rem; }
figcaption { font-size: .85rem; color: var(--muted); }
svg.plot { width: 100%; height: auto; display: block; font: 10px system-ui, sans-serif; fill: var(--muted); }
svg .area { fill: #fff; stroke: var(--rule); }
svg .quiet { fill: #e4e7eb; }
svg .grid { stroke: var(--rule); stroke-width: .5; }
svg .tick { stroke: var(--muted); stroke-width: .5; }
svg .wave { fill: #3d6fb4; stroke: #3d6fb4; stroke-width: .4; }
svg .series { fill: none; stroke: #1d4e89; stroke-width: 1.2; }
svg .negative { fill: #e3675f; shape-rendering: crispEdges; }
figure.goniometer img { width: 192px; height: 192px; image-rendering: pixelated; border: 1px solid var(--rule); }
@media (max-width: 40rem) { body { padding: .5rem; font-size: 14px; } th, td { padding: .25rem .3rem; } }
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  a { color: inherit; text-decoration: none; }
  section.take { break-inside: avoid; page-break-inside: avoid; }
  .flag, td.warn, li.warn, svg .negative, svg .quiet { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)css";

        juce::String cell (const juce::String& content, const juce::String& cssClass = {})
        {
            // The class attribute is left out when it is empty, e.g. cell ("3", "warn") gives <td
            // class="warn">3</td>. Content is inserted as it stands, so callers escape it first.
            return (cssClass.isEmpty() ? "<td>" : "<td class=\"" + cssClass + "\">") + content + "</td>";
        }

        bool has (const std::vector<Check>& checks, Check::Kind kind)
        {
            // True when any check has the given kind. It is used to tell whether the damaged check
            // already carries the warnings.
            return std::any_of (checks.begin(), checks.end(), [kind] (const auto& c) { return c.kind == kind; });
        }

        juce::String flagOf (Check::Kind kind)
        {
            // These are the short words on the summary's flags; each flag's title holds the
            // check's full text.
            switch (kind)
            {
                case Check::Kind::truePeak: return "true peak";
                case Check::Kind::overs: return "overs";
                case Check::Kind::negative: return "out of phase";
                case Check::Kind::mono: return "mono";
                case Check::Kind::damaged: return "damaged";
                case Check::Kind::skipped: return "skipped";
                case Check::Kind::failed: return "failed";
            }

            // Reached only for a value outside the enum, which gives an empty flag.
            return {};
        }

        /** A column's value with its unit, for a line of the page. */
        juce::String withUnit (const Column& column, const ReportRow& row)
        {
            const auto text = column.text (row);
            // The unit goes only after a real value: "-23.00" becomes "-23.00 LUFS", while "n/a",
            // an empty text and a column without a unit stay as they are.
            return *column.unit != 0 && text.isNotEmpty() && text != notMeasured ? text + " " + column.unit : text;
        }

        juce::String summaryHeader()
        {
            // The three fixed headers match the number, name and checks cells that summaryRow
            // writes first. Both functions then walk the inSummary columns in the same order, so
            // headers and cells line up.
            juce::String html ("<thead><tr><th>#</th><th class=\"text\">Input</th><th class=\"text\">Needs a look</th>");

            for (const auto& column : reportColumns())
                if (column.inSummary)
                    html << "<th>" << column.label << (*column.unit != 0 ? juce::String ("<br>") + column.unit : juce::String())
                         << "</th>";

            return html + "</tr></thead>\n";
        }

        juce::String summaryRow (size_t index, const ReportRow& row)
        {
            // Checks are worked out again for this row. They decide both the flags and which cells
            // are marked.
            const auto checks = checksOf (row);
            juce::String html ("<tr>");
            // The file's name, its folder in the section below: the table stays narrow enough
            // to show what needs a look without scrolling.
            const auto name = row.input == juce::File() ? displayName (row.input, true) : row.input.getFileName();
            // The row number index + 1 matches the "take-N" id that takeSection gives, so the name
            // links to that take's section. The title shows the full displayName, and both texts
            // are escaped.
            html << cell (juce::String (index + 1)) << "<td class=\"name\"><a href=\"#take-" << juce::String (index + 1)
                 << "\" title=\"" << escapeHtml (displayName (row.input, true)) << "\">" << escapeHtml (name)
                 << "</a></td>"
                 << "<td class=\"checks\">";

            // "fine" appears only when there are no checks. Otherwise there is one flag per check,
            // in checksOf's order.
            if (checks.empty())
                html << "<span class=\"ok\">fine</span>";

            for (const auto& check : checks)
                html << "<span class=\"flag\" title=\"" << escapeHtml (check.text) << "\">" << flagOf (check.kind)
                     << "</span>";

            html << "</td>";

            // A cell gets the warn class when its column's check fired, e.g. the true peak cell
            // when the truePeak check is present.
            for (const auto& column : reportColumns())
                if (column.inSummary)
                    html << cell (escapeHtml (column.text (row)), isMarked (column, checks) ? "warn" : "");

            return html + "</tr>\n";
        }

        juce::String factsList (const ReportRow& row)
        {
            juce::String html ("<dl class=\"metadata\">");

            // The value is worked out before the place is tested. Facts whose text is empty, such
            // as a missing scene or tape, are left out rather than shown as empty lines.
            for (const auto& column : reportColumns())
                if (const auto value = withUnit (column, row); column.place == Column::Place::facts && value.isNotEmpty())
                    html << "<dt>" << column.label << "</dt><dd>" << escapeHtml (value) << "</dd>";

            return html + "</dl>\n";
        }

        juce::String figuresTable (const ReportRow& row, const std::vector<Check>& checks)
        {
            juce::String html ("<div class=\"scroll\"><table class=\"figures\"><tbody>\n");

            // Every figures column is listed, including those that read n/a, so each take's table
            // has the same lines.
            for (const auto& column : reportColumns())
                if (column.place == Column::Place::figures)
                    html << "<tr><td>" << column.label << "</td>"
                         << cell (escapeHtml (withUnit (column, row)), isMarked (column, checks) ? "warn" : "") << "</tr>\n";

            return html + "</tbody></table></div>\n";
        }

        juce::String takeSection (size_t index, const ReportRow& row)
        {
            const auto checks = checksOf (row);
            juce::String html;
            // The id is the target of the summary table's link.
            html << "<section class=\"take\" id=\"take-" << juce::String (index + 1) << "\">\n<h2>"
                 << juce::String (index + 1) << ". " << escapeHtml (displayName (row.input, true)) << "</h2>\n";

            const auto* result = std::get_if<Result> (&row.outcome);

            // A skipped or failed input gets only its heading and its checks. Its single check
            // carries the reason.
            if (result != nullptr)
            {
                const auto& summary = *result->summary;
                html << factsList (row) << figuresTable (row, checks);

                // The goniometer PNG is embedded below as a base64 data URI, so the page does not
                // refer to any outside file.
                const auto png = plots::goniometerPng (summary);
                html << "<div class=\"pictures\"><div class=\"plots\">\n"
                     << "<figure>" << plots::waveform (summary)
                     << "<figcaption>Waveform, L above R; quiet stretches grey</figcaption></figure>\n"
                     << "<figure>" << plots::correlation (summary)
                     << "<figcaption>Correlation of L and R, &minus;1 to +1; below zero in red</figcaption></figure>\n"
                     << "<figure>" << plots::sideMinusMid (summary)
                     << "<figcaption>Side against Mid of the input, dB</figcaption></figure>\n"
                     << "<figure>" << plots::shortTermLoudness (summary)
                     << "<figcaption>Short-term loudness, LUFS</figcaption></figure>\n"
                     << "</div>\n<figure class=\"goniometer\"><img alt=\"Goniometer of the whole take\" width=\"192\" "
                        "height=\"192\" src=\"data:image/png;base64,"
                     << juce::Base64::toBase64 (png.getData(), png.getSize())
                     << "\"><figcaption>Stereo image: Mid up, Side across,<br>L upper left, R upper right;<br>rings at "
                        "0, &minus;20 and &minus;40 dBFS</figcaption></figure></div>\n";
            }

            // Any checks are listed in red. A take with none gets an explicit "Nothing needs a
            // look."
            if (! checks.empty())
            {
                html << "<ul class=\"checks\">";

                for (const auto& check : checks)
                    html << "<li class=\"warn\">" << escapeHtml (check.text) << "</li>";

                html << "</ul>\n";
            }
            else
            {
                html << "<p class=\"ok\">Nothing needs a look.</p>\n";
            }

            // Warnings are listed separately only when no damaged check is present, because that
            // check's text already joins all of them.
            if (result != nullptr && ! result->warnings.isEmpty() && ! has (checks, Check::Kind::damaged))
            {
                html << "<ul class=\"checks\">";

                for (const auto& warning : result->warnings)
                    html << "<li>" << escapeHtml (warning) << "</li>";

                html << "</ul>\n";
            }

            return html + "</section>\n";
        }
    } // namespace

    juce::String escapeHtml (const juce::String& text)
    {
        // "&" must be replaced first: otherwise the "&" of the entities added by the later
        // replacements would be escaped again, and "<" would end as "&amp;lt;".
        return text.replace ("&", "&amp;")
            .replace ("<", "&lt;")
            .replace (">", "&gt;")
            .replace ("\"", "&quot;")
            .replace ("'", "&#39;");
    }

    juce::String htmlReportText (const std::vector<ReportRow>& rows)
    {
        // Each row counts as exactly one of decoded, skipped or failed. needLook counts rows with
        // any check; checksOf always gives skipped and failed rows a check, so they are counted
        // there too.
        int decoded = 0, skipped = 0, failed = 0, needLook = 0;

        for (const auto& row : rows)
        {
            (std::holds_alternative<Result> (row.outcome)    ? decoded
             : std::holds_alternative<Skipped> (row.outcome) ? skipped
                                                             : failed)++;
            needLook += checksOf (row).empty() ? 0 : 1;
        }

        juce::String html;
        // The lead line, e.g. "3 inputs: 2 decoded, 0 skipped, 1 failed; 1 need a look", is
        // followed by the tool's version.
        html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             << "<title>tervane-decode report</title>\n<style>" << styles << "</style>\n</head>\n<body>\n"
             << "<h1>Decode report</h1>\n<p class=\"lead\">" << juce::String (rows.size())
             << " inputs: " << juce::String (decoded) << " decoded, " << juce::String (skipped) << " skipped, "
             << juce::String (failed) << " failed; " << juce::String (needLook)
             << " need a look. Written by tervane-decode " << tervane::versionString << ".</p>\n"
             << "<div class=\"scroll\"><table class=\"summary\">\n" << summaryHeader() << "<tbody>\n";

        // The summary table comes first, then one section per row with the same numbering, so the
        // links resolve.
        for (size_t i = 0; i < rows.size(); ++i)
            html << summaryRow (i, rows[i]);

        html << "</tbody></table></div>\n";

        for (size_t i = 0; i < rows.size(); ++i)
            html << takeSection (i, rows[i]);

        return html + "</body>\n</html>\n";
    }
} // namespace decode
