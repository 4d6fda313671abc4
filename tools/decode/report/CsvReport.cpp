// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvReport.h"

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
    } // namespace

    juce::String csvReportText (const std::vector<ReportRow>& rows)
    {
        juce::StringArray header;

        for (const auto& column : reportColumns())
            if (column.csv != nullptr)
                header.add (column.csv);

        auto text = header.joinIntoString (",") + "\n";

        for (const auto& row : rows)
        {
            juce::StringArray fields;

            for (const auto& column : reportColumns())
                if (column.csv != nullptr)
                    fields.add (field (column.text (row)));

            text << fields.joinIntoString (",") << "\n";
        }

        return text;
    }
} // namespace decode
