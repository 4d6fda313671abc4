// SPDX-License-Identifier: GPL-3.0-or-later
#include "CarriedMetadata.h"

#include "TervaneVersion.h"

#include <cmath>

namespace decode
{
namespace
{
    // The bext chunk's fixed fields come before its coding history; from version 2 on, its
    // version is followed by the UMID, five loudness fields and reserved bytes.
    constexpr size_t bextFixedSize = 602, bextVersion = 346, bextLoudness = 412, bextReserved = 422;

    /** A loudness field: the figure's text without its point, 0x7FFF where there is none. */
    int16_t hundredthsOf (std::optional<double> figure)
    {
        // A figure that is missing or not finite is written as 0x7fff.
        if (! figure.has_value() || ! std::isfinite (*figure))
            return 0x7fff;

        // The value is taken from the two-decimal text: -23.456 gives "-23.46", then "-2346", then
        // -2346. Clamping to 0x7ffe keeps 0x7fff for a missing figure.
        const auto hundredths = decibelsText (*figure).removeCharacters ("+.").getLargeIntValue();
        return (int16_t) juce::jlimit<juce::int64> (-0x8000, 0x7ffe, hundredths);
    }

    juce::String numberText (double value)
    {
        // Whole values print without a fraction, so a rate of 48000.0 gives "48000".
        return value == std::floor (value) ? juce::String ((juce::int64) value) : juce::String (value);
    }

    /** Where a text occurs in a block of bytes, from `from` on; -1 if nowhere. */
    int64_t find (const juce::MemoryBlock& block, const std::string& text, int64_t from = 0)
    {
        const auto* begin = static_cast<const char*> (block.getData());
        const std::string_view bytes (begin, block.getSize());
        // A start past the end finds nothing, so the result is -1.
        const auto at = bytes.find (text, (size_t) from);
        return at == std::string_view::npos ? -1 : (int64_t) at;
    }
}

juce::String decibelsText (double decibels)
{
    if (! std::isfinite (decibels))
        return "-inf";

    // Values smaller than 0.005 in size are printed as zero, so -0.001 gives "0.00" rather than
    // "-0.00"; positive values get a plus sign, e.g. 3.456 gives "+3.46".
    return juce::String::formatted (decibels > 0.0 ? "+%.2f" : "%.2f", std::abs (decibels) < 0.005 ? 0.0 : decibels);
}

juce::String codingHistoryLine (const DecodeDescription& decode)
{
    // The line ends in CR LF; a 48000 Hz, 24-bit decode begins "A=PCM,F=48000,W=24,M=stereo".
    return "A=PCM,F=" + numberText (decode.sampleRate) + ",W=" + juce::String (decode.bitsPerSample)
         + ",M=stereo,T=ORVA Tervane 64bit " + tervane::versionString + " M/S decode, Mid "
         + decibelsText (decode.midDecibels) + " dB, Side " + decibelsText (decode.sideDecibels) + " dB\r\n";
}

juce::MemoryBlock withCodingHistoryLine (const juce::MemoryBlock& bext, const juce::String& line)
{
    if (bext.getSize() < bextFixedSize)
        return bext;

    // The history is text that may end in zero bytes; the new line goes after its last character,
    // on a line of its own.
    const auto* bytes = static_cast<const char*> (bext.getData());
    auto end = bext.getSize();

    // Trailing zero bytes are trimmed from the history only, never into the fixed fields.
    while (end > bextFixedSize && bytes[end - 1] == 0)
        --end;

    juce::MemoryBlock result (bytes, end);

    // CR LF goes in first only when there is history that does not already end in CR LF; an empty
    // history takes the line right after the fixed fields.
    if (end > bextFixedSize && ! (end >= bextFixedSize + 2 && bytes[end - 2] == '\r' && bytes[end - 1] == '\n'))
        result.append ("\r\n", 2);

    result.append (line.toRawUTF8(), line.getNumBytesAsUTF8());
    return result;
}

juce::MemoryBlock withLoudness (const juce::MemoryBlock& bext, const BextLoudness& loudness)
{
    if (bext.getSize() < bextFixedSize)
        return bext;

    juce::MemoryBlock result (bext);
    auto* bytes = static_cast<uint8_t*> (result.getData());
    // Each value is written little-endian in two bytes: -2346 is 0xF6D6, written as D6 then F6.
    const auto put = [bytes] (size_t at, int16_t value)
    {
        bytes[at] = (uint8_t) ((uint16_t) value & 0xff);
        bytes[at + 1] = (uint8_t) ((uint16_t) value >> 8);
    };

    // The version is set to 2 so that the loudness fields that follow are read.
    put (bextVersion, 2);
    size_t at = bextLoudness;

    // The five figures take two bytes each, in this order; carryChunks passes no figures, so all
    // five become 0x7fff.
    for (const auto& figure : { loudness.integrated, loudness.range, loudness.maxTruePeak, loudness.maxMomentary, loudness.maxShortTerm })
    {
        put (at, hundredthsOf (figure));
        at += 2;
    }

    // The reserved bytes are zeroed up to the end of the fixed fields; the coding history after
    // them is not touched.
    std::memset (bytes + bextReserved, 0, bextFixedSize - bextReserved);
    return result;
}

juce::MemoryBlock withStereoTrackList (const juce::MemoryBlock& ixml)
{
    const auto open = find (ixml, "<TRACK_LIST");

    if (open < 0)
        return ixml;

    const auto openEnd = find (ixml, ">", open);

    if (openEnd < 0)
        return ixml;

    const auto* bytes = static_cast<const char*> (ixml.getData());
    // A self-closing <TRACK_LIST/> has no closing tag, so the range to replace ends just after its
    // ">".
    const auto selfClosing = bytes[openEnd - 1] == '/';
    const auto close = selfClosing ? openEnd + 1 : find (ixml, "</TRACK_LIST>", openEnd);

    if (close < 0)
        return ixml;

    const auto closeEnd = selfClosing ? close : close + (int64_t) std::strlen ("</TRACK_LIST>");
    const std::string trackList = "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                                  "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
                                  "<NAME>L</NAME><FUNCTION>LEFT</FUNCTION></TRACK>"
                                  "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>"
                                  "<NAME>R</NAME><FUNCTION>RIGHT</FUNCTION></TRACK>"
                                  "</TRACK_LIST>";

    // The result is everything before the first TRACK_LIST, then the two-track list, then
    // everything after the old element.
    juce::MemoryBlock result (bytes, (size_t) open);
    result.append (trackList.data(), trackList.size());
    result.append (bytes + closeEnd, ixml.getSize() - (size_t) closeEnd);
    return result;
}

CarriedChunks carryChunks (const AudioFileLayout& input, bool outputIsWave, const DecodeDescription& decode)
{
    CarriedChunks carried;

    for (const auto& chunk : input.chunks)
    {
        // When one side is WAV and the other AIFF, no chunk is carried; each id is named once in
        // leftOut, with trailing spaces trimmed.
        if (input.isWave() != outputIsWave)
        {
            carried.leftOut.addIfNotAlreadyThere (chunk.name().trimEnd());
            continue;
        }

        auto copy = chunk;

        // Only bext and iXML are changed, and only for WAV output; every other chunk, with its
        // afterAudio flag, is copied as it is.
        if (outputIsWave && chunk.is ("bext"))
            copy.data = withLoudness (withCodingHistoryLine (chunk.data, codingHistoryLine (decode)), {});
        else if (outputIsWave && chunk.is ("iXML"))
            copy.data = withStereoTrackList (chunk.data);

        carried.chunks.push_back (std::move (copy));
    }

    return carried;
}
}
