// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelText.h"

#include "PluginConverter.h"

#include <iterator>

namespace
{
    constexpr juce::juce_wchar typographicMinus = 0x2212;
}

juce::String tervane::formatDecibels (double dB, int decimals, bool positive, bool plusSign, const char* silenceText)
{
    // Half of the last printed place, held in single precision as the boxes have always compared
    // it: anything inside prints as an unsigned zero rather than "-0.00".
    constexpr float zeroBands[] = { 0.5f, 0.05f, 0.005f, 0.0005f };
    const auto zeroBand = (double) zeroBands[juce::jlimit (0, (int) std::size (zeroBands) - 1, decimals)];

    if (-zeroBand < dB && dB < zeroBand)
        return juce::String::formatted ("%.*f", decimals, 0.0);

    // Beyond the ceiling the text says the ceiling, signed, however the level was typed.
    if (positive && dB > ceilingDecibels)
        return "+" + juce::String::formatted ("%.*f", decimals, ceilingDecibels);

    if (positive)
        return (plusSign ? "+" : "") + juce::String::formatted ("%.*f", decimals, dB);

    if (dB <= silenceDecibels)
        return silenceText;

    return juce::String::formatted ("%.*f", decimals, dB);
}

juce::String tervane::levelText (double dB)
{
    return formatDecibels (dB, 1, dB > 0.0, true, "-inf") + " dB";
}

std::optional<double> tervane::parseLevelText (const juce::String& text)
{
    auto t = text.trim().replaceCharacter (typographicMinus, '-');

    if (t.endsWithIgnoreCase ("db"))
        t = t.dropLastCharacters (2).trimEnd();

    auto negative = false;

    if (t.startsWithChar ('+') || t.startsWithChar ('-'))
    {
        negative = t[0] == '-';
        t = t.substring (1);
    }

    // Silence, as the boxes and this text show it.
    if (t.equalsIgnoreCase ("inf") || t.equalsIgnoreCase ("inf."))
        return silenceDecibels;

    const auto points = t.length() - t.removeCharacters (".").length();

    if (! t.containsOnly ("0123456789.") || points > 1 || ! t.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto magnitude = t.getDoubleValue();
    return negative ? -magnitude : magnitude;
}

double tervane::clampToScale (double dB) noexcept
{
    return juce::jlimit (silenceDecibels, ceilingDecibels, dB);
}
