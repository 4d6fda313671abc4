// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/TakeSummary.h"

namespace decode
{
    /** The pictures of a take, drawn from its summary alone and on the same scales for every take
        so that a page of them compares down the column. Each time plot is an SVG element (its
        quiet stretches greyed, its time axis in the take's timecode where it has one); the
        goniometer is a PNG. */
    namespace plots
    {
        /** L above R, each as the band between its lowest and highest sample, full scale at the
            edges. */
        juce::String waveform (const TakeSummary& summary);

        /** The correlation of L and R, -1 to +1, below zero in red. */
        juce::String correlation (const TakeSummary& summary);

        /** The input's Side against its Mid, -30 to +10 dB. */
        juce::String sideMinusMid (const TakeSummary& summary);

        /** The short-term loudness, -60 to 0 LUFS, with a line at -23 LUFS. */
        juce::String shortTermLoudness (const TakeSummary& summary);

        /** The whole take's stereo image, Mid up and Side across, as a density of samples: a
            PNG file's bytes. */
        juce::MemoryBlock goniometerPng (const TakeSummary& summary);
    } // namespace plots
} // namespace decode
