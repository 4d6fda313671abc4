// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Figures.h"

namespace decode
{
    /** The batch as one page to read in a browser, on a phone or on paper: a table of every
        input with what needs a look marked, then a section for each take with its metadata, its
        figures and its pictures. Everything is inside the file (styles, SVG, PNG as data); it
        needs no script and asks nothing of the network. */
    juce::String htmlReportText (const std::vector<ReportRow>& rows);

    /** Text made safe to stand in HTML, in an element or in a quoted attribute. */
    juce::String escapeHtml (const juce::String& text);
} // namespace decode
