// SPDX-License-Identifier: GPL-3.0-or-later
#include "TakeMetadata.h"

#include <cmath>

namespace decode
{
    namespace
    {
        constexpr size_t timeReferenceOffset = 256 + 32 + 32 + 10 + 8; // after the text fields

        /** XML's five named entities and its character references (&#233; &#xE9;); anything else
            after an ampersand stays as it is. */
        juce::String decodeEntities (const juce::String& text)
        {
            juce::String result;

            // Walks `rest` from one ampersand to the next, copying the text before each and then
            // either the decoded character or a literal '&'. Once no '&' with a later ';' remains,
            // the rest is returned as it stands.
            for (auto rest = text;;)
            {
                const auto amp = rest.indexOfChar ('&'), semicolon = rest.indexOfChar (amp + 1, ';');

                if (amp < 0 || semicolon < 0)
                    return result + rest;

                result += rest.substring (0, amp);
                const auto name = rest.substring (amp + 1, semicolon);
                juce::juce_wchar character = 0;

                if (name.startsWithChar ('#'))
                {
                    const auto hex = name[1] == 'x' || name[1] == 'X';
                    const auto digits = name.substring (hex ? 2 : 1);

                    // Allowing at most six digits keeps getIntValue within an int. A larger value
                    // such as "&#xFFFFFF;" is refused by the range test below, and "&#x;" or
                    // "&#12a;" decode nothing.
                    if (digits.isNotEmpty() && digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789")
                        && digits.length() <= 6)
                        character = (juce::juce_wchar) (hex ? digits.getHexValue32() : digits.getIntValue());
                }
                else
                {
                    const std::pair<const char*, juce::juce_wchar> named[] = {
                        { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }, { "amp", '&' }
                    };

                    for (const auto& [entity, c] : named)
                        if (name == entity)
                            character = c;
                }

                // Zero, anything past U+10FFFF and the surrogate range are kept as text, so "&#0;"
                // and "&#55296;" stay as written.
                if (character > 0 && character <= 0x10ffff && ! (character >= 0xd800 && character <= 0xdfff))
                {
                    result += juce::String::charToString (character);
                    rest = rest.substring (semicolon + 1);
                }
                else
                {
                    result += "&";
                    // Resuming just after the '&', rather than after the ';', lets an entity
                    // inside a refused name still decode: "&x&amp;" gives "&x&".
                    rest = rest.substring (amp + 1);
                }
            }
        }

        /** The text of the first element of that name, found by its tags: a recorder's iXML is flat
            where these fields live, and a malformed one gives nothing rather than a wrong field. */
        juce::String elementText (const juce::String& xml, const juce::String& name)
        {
            // Only the bare tag is matched, so an opening tag with attributes or spaces is not
            // found and the field is empty.
            const auto open = xml.indexOf ("<" + name + ">");

            if (open < 0)
                return {};

            const auto start = open + name.length() + 2;
            const auto close = xml.indexOf (start, "</" + name + ">");

            if (close < 0)
                return {};

            const auto text = xml.substring (start, close);
            // Text holding '<', as a nested element would give, yields empty. Entities are decoded
            // before trimming, so an encoded space at either end is trimmed too.
            return text.containsChar ('<') ? juce::String() : decodeEntities (text).trim();
        }
    } // namespace

    // Chunks are read in order. The first bext long enough sets the time reference and later ones
    // are skipped. Each iXML overwrites the four texts, with empty ones for absent fields, but
    // changes the rate only when its own is valid.
    TakeMetadata TakeMetadata::fromChunks (const std::vector<Chunk>& chunks, double sampleRate)
    {
        TakeMetadata metadata;
        metadata.sampleRate = sampleRate;

        for (const auto& chunk : chunks)
        {
            if (chunk.is ("bext") && chunk.data.getSize() >= timeReferenceOffset + 8
                && ! metadata.timeReference.has_value())
            {
                const auto* bytes = static_cast<const uint8_t*> (chunk.data.getData()) + timeReferenceOffset;
                uint64_t samples = 0;

                // The value is little-endian: the loop starts at the highest byte and shifts each
                // lower one in, so bytes 10 27 00 00 00 00 00 00 give 0x2710, which is 10000
                // samples.
                for (int i = 7; i >= 0; --i)
                    samples = (samples << 8) | bytes[i];

                metadata.timeReference = samples;
            }
            else if (chunk.is ("iXML"))
            {
                const auto xml = juce::String::fromUTF8 (static_cast<const char*> (chunk.data.getData()),
                                                         (int) chunk.data.getSize());
                metadata.scene = elementText (xml, "SCENE");
                metadata.take = elementText (xml, "TAKE");
                metadata.tape = elementText (xml, "TAPE");
                metadata.note = elementText (xml, "NOTE");

                // "30000/1001" splits into 30000 and 1001. "25" has no slash and takes a
                // denominator of 1. An absent rate gives a numerator of 0, which is refused below,
                // and the limit is tested by integer division (30000/1001 as 29).
                const auto rate = juce::StringArray::fromTokens (elementText (xml, "TIMECODE_RATE"), "/", "");
                const auto numerator = rate[0].getIntValue(), denominator = rate.size() > 1 ? rate[1].getIntValue() : 1;

                if (numerator > 0 && denominator > 0 && numerator / denominator <= 120)
                {
                    metadata.timecodeNumerator = numerator;
                    metadata.timecodeDenominator = denominator;
                    metadata.dropFrame = elementText (xml, "TIMECODE_FLAG").equalsIgnoreCase ("DF");
                }
            }
        }

        return metadata;
    }

    juce::String TakeMetadata::timecodeAt (double secondsIntoTake) const
    {
        if (! hasTimecode())
            return {};

        const auto seconds = (double) *timeReference / sampleRate + secondsIntoTake;

        if (timecodeNumerator == 0)
        {
            // The small offset keeps a product that rounding left just below a whole millisecond
            // from showing one less. Hours wrap at 24.
            const auto millis = (int64_t) std::floor (seconds * 1000.0 + 1e-6);
            return juce::String::formatted ("%02d:%02d:%02d.%03d", (int) (millis / 3600000 % 24),
                                            (int) (millis / 60000 % 60), (int) (millis / 1000 % 60),
                                            (int) (millis % 1000));
        }

        const auto rate = (double) timecodeNumerator / timecodeDenominator;
        const auto nominal = (int64_t) std::lround (rate);
        // Frames are counted at the true rate but labelled at the nominal one: 30000/1001 counts
        // about 29.97 a second and labels 30, so without drop-frame the labels fall behind the
        // clock.
        auto frames = (int64_t) std::floor (seconds * rate + 1e-6);

        // Drop-frame skips the first labels of each minute but every tenth, so the labels keep up
        // with the clock at 29.97 and 59.94 frames per second.
        const auto dropping = dropFrame && timecodeDenominator == 1001 && (nominal == 30 || nominal == 60);

        if (dropping)
        {
            const auto drop = nominal / 15, perMinute = nominal * 60 - drop, perTenMinutes = perMinute * 10 + drop;
            const auto tens = frames / perTenMinutes, rest = frames % perTenMinutes;
            // At 30000/1001, drop is 2, a minute holds 1798 frames and ten minutes 17982. Frame
            // 1800 has rest 1800, so 2 is added and it shows as 00:01:00;02. Frame 17982 has tens
            // 1 and rest 0, so 18 is added and it shows as 00:10:00;00.
            frames += 9 * drop * tens + (rest > drop ? drop * ((rest - drop) / perMinute) : 0);
        }

        return juce::String::formatted ("%02d:%02d:%02d%c%02d", (int) (frames / (nominal * 3600) % 24),
                                        (int) (frames / (nominal * 60) % 60), (int) (frames / nominal % 60),
                                        dropping ? ';' : ':', (int) (frames % nominal));
    }
} // namespace decode
