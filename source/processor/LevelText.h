// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one spelling of a level as text and the one reader of a typed level: the dB boxes, the
    host's parameter text and what a screen reader reads and sets all go through here, so a level
    is never written or read two ways. */
namespace tervane
{
    /** A level's number with the given decimals: "+" in front of positive levels when plusSign
        is set, no sign at all for levels that would print as zero, the ceiling for anything above
        +12 dB and silenceText at or below the floor. positive says which side of zero the level is
        taken to be on. */
    juce::String formatDecibels (double dB, int decimals, bool positive, bool plusSign, const char* silenceText);

    /** A level as a host lists it and a screen reader speaks it: "+3.5 dB", "0.0 dB", "-6.0 dB",
        "-inf dB", with a plain ASCII minus. */
    juce::String levelText (double dB);

    /** Reads a level as people type it: an optional sign, digits with at most one point, and an
        optional "dB"; or "inf" with or without a sign and a point, for silence. Spaces around it
        and a typographic minus are accepted. Nothing if the text is not a level; the level is not
        clamped to the scale. */
    std::optional<double> parseLevelText (const juce::String& text);

    /** A level clamped to the scale, -80 dB (silence) to +12 dB. */
    double clampToScale (double dB) noexcept;
}
