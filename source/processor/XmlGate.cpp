// SPDX-License-Identifier: GPL-3.0-or-later
#include "XmlGate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tervane
{
namespace
{
    // Lies above every Unicode value, so isLegalCharacter and both name tests reject it. It
    // therefore stands for both the end of the text and a bad byte sequence.
    constexpr char32_t noCharacter = 0xffffffff;

    // XML 1.0's Char set: tab, line feed, carriage return and the three ranges. These leave out
    // the other controls, the surrogates and the code points FFFE and FFFF.
    bool isLegalCharacter (char32_t c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd
            || (c >= 0x20 && c <= 0xd7ff)
            || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }

    bool isWhitespace (char32_t c) noexcept
    {
        return c == 0x20 || c == 0x9 || c == 0xa || c == 0xd;
    }

    // Names are held to ASCII: a saved state never has others, and JUCE's parser judges other
    // letters by the C library's locale, so the same text could parse differently per host.
    bool isNameStartCharacter (char32_t c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    bool isNameCharacter (char32_t c) noexcept
    {
        return isNameStartCharacter (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    /** Walks the text once, front to back; every read is checked against the end. */
    class Checker
    {
    public:
        // Keeps raw pointers into the caller's bytes. The text must outlive the Checker, and the
        // string_views taken from it must not outlive the text either.
        Checker (const char* text, size_t numBytes)
            : position (reinterpret_cast<const uint8_t*> (text)), end (position + numBytes)
        {
        }

        bool document()
        {
            // The byte-order mark is optional, so the result is ignored.
            skip ("\xef\xbb\xbf");

            // "<?xml" followed by a name character starts an instruction such as <?xml-model?>.
            if (startsWith ("<?xml") && ! isNameCharacter (peekAt (5)))
                if (! declaration())
                    return false;

            // One root element with miscellany on either side, and position == end makes any
            // trailing byte of anything else fail. Empty text fails in element(), because there is
            // no '<'.
            return miscellany() && element() && miscellany() && position == end;
        }

    private:
        //==============================================================================
        /** The code point at the current position, or noCharacter where the bytes are not one
            whole, shortest-form UTF-8 sequence of a scalar value; nothing is consumed. */
        char32_t peek (size_t* length = nullptr) const noexcept
        {
            return decodeAt (position, length);
        }

        /** The code point that starts after `characters` more code points, without consuming. */
        char32_t peekAt (int characters) const noexcept
        {
            // Steps over whole code points, not bytes: peekAt (5) just after "<?xml" looks at the
            // sixth character. Any undecodable character on the way gives noCharacter.
            auto p = position;

            for (int i = 0; i < characters; ++i)
            {
                size_t length = 0;

                if (decodeAt (p, &length) == noCharacter)
                    return noCharacter;

                p += length;
            }

            return decodeAt (p, nullptr);
        }

        char32_t decodeAt (const uint8_t* p, size_t* length) const noexcept
        {
            if (p >= end)
                return noCharacter;

            const auto first = *p;
            const auto available = (size_t) (end - p);

            if (first < 0x80)
            {
                if (length != nullptr)
                    *length = 1;

                return first;
            }

            size_t count;
            char32_t value, smallest;

            // The lead byte's high bits give the sequence length. A stray continuation byte
            // (10xxxxxx) or a lead of F8 and above falls to the last branch.
            if ((first & 0xe0) == 0xc0)      { count = 2; value = first & 0x1fu; smallest = 0x80; }
            else if ((first & 0xf0) == 0xe0) { count = 3; value = first & 0x0fu; smallest = 0x800; }
            else if ((first & 0xf8) == 0xf0) { count = 4; value = first & 0x07u; smallest = 0x10000; }
            else                             return noCharacter;

            // Checked before any continuation byte is read, so a sequence cut off at the end never
            // reads past it.
            if (available < count)
                return noCharacter;

            for (size_t i = 1; i < count; ++i)
            {
                if ((p[i] & 0xc0) != 0x80)
                    return noCharacter;

                value = (value << 6) | (p[i] & 0x3fu);
            }

            // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF (F4
            // 90 80 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
            if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return noCharacter;

            if (length != nullptr)
                *length = count;

            return value;
        }

        /** Consumes one legal character; false at the end or on anything else. */
        bool character()
        {
            size_t length = 0;

            if (! isLegalCharacter (peek (&length)))
                return false;

            // Moves over the whole sequence, one to four bytes.
            position += length;
            return true;
        }

        bool atEnd() const noexcept                 { return position >= end; }
        // Compares a single raw byte, so it suits ASCII delimiters only.
        bool at (char c) const noexcept             { return position < end && *position == (uint8_t) c; }

        bool startsWith (std::string_view literal) const noexcept
        {
            // The length is checked first, so memcmp never reaches past end.
            return (size_t) (end - position) >= literal.size()
                && std::memcmp (position, literal.data(), literal.size()) == 0;
        }

        bool skip (std::string_view literal) noexcept
        {
            if (! startsWith (literal))
                return false;

            position += literal.size();
            return true;
        }

        bool skipWhitespace() noexcept
        {
            const auto start = position;

            // Looks at raw bytes, since all four white-space characters are ASCII. Callers use the
            // return value where XML requires at least one separator.
            while (position < end && isWhitespace (*position))
                ++position;

            return position != start;
        }

        // Leaves position untouched when the first character cannot start a name. On success,
        // result views the name's bytes in the input.
        bool name (std::string_view& result)
        {
            const auto start = position;
            size_t length = 0;

            if (! isNameStartCharacter (peek (&length)))
                return false;

            position += length;

            while (isNameCharacter (peek (&length)))
                position += length;

            result = std::string_view (reinterpret_cast<const char*> (start), (size_t) (position - start));
            return true;
        }

        //==============================================================================
        bool declaration()
        {
            // The pseudo-attributes must come in the fixed order version, encoding, standalone,
            // each after white space. The version must be "1." and at least one digit.
            skip ("<?xml");

            if (! skipWhitespace() || ! skip ("version") || ! quotedValue ([this] (char) { return skip ("1.") && digits(); }))
                return false;

            auto spaced = skipWhitespace();

            // Without white space after the version value, "encoding" is not looked for, and the
            // declaration can then only end with "?>".
            if (spaced && skip ("encoding"))
            {
                if (! quotedValue ([this] (char) { return encodingName(); }))
                    return false;

                spaced = skipWhitespace();
            }

            if (spaced && skip ("standalone"))
            {
                if (! quotedValue ([this] (char) { return skip ("yes") || skip ("no"); }))
                    return false;

                skipWhitespace();
            }

            // Covers both "…'1.0'?>" and "…'1.0' ?>". An unknown pseudo-attribute fails here.
            return skip ("?>");
        }

        /** An equals sign with optional white space around it, then a value in single or double
            quotes whose inside `inside` consumes, given the closing quote. */
        template <typename Inside>
        bool quotedValue (Inside inside)
        {
            // White space may sit on both sides of '=', as in version = "1.0".
            skipWhitespace();

            if (! skip ("="))
                return false;

            skipWhitespace();
            const auto closing = quote();

            // The value must close with the same quote it opened with, so '1.0" fails. `inside`
            // stops before the closing quote, and at() confirms it is there before it is consumed.
            if (closing == 0 || ! inside (closing) || ! at (closing))
                return false;

            ++position;
            return true;
        }

        /** Consumes an opening quote and returns it, or 0 when there is none. */
        char quote() noexcept
        {
            if (! at ('"') && ! at ('\''))
                return 0;

            // Returns the quote and consumes it in one step, so the caller knows which one must
            // close the value.
            return (char) *position++;
        }

        bool digits() noexcept
        {
            const auto start = position;

            while (position < end && *position >= '0' && *position <= '9')
                ++position;

            return position != start;
        }

        // Checks only the name's shape, a letter then letters, digits, '.', '_' or '-', not which
        // encoding it names. The loop stops at the closing quote because quotes are not in that
        // set.
        bool encodingName() noexcept
        {
            const auto isLetter = [] (uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };

            if (atEnd() || ! isLetter (*position))
                return false;

            while (position < end && (isLetter (*position) || (*position >= '0' && *position <= '9')
                                      || *position == '.' || *position == '_' || *position == '-'))
                ++position;

            return true;
        }

        /** White space, comments and processing instructions, as many as there are. */
        bool miscellany()
        {
            // Returns true as soon as something other than a comment or an instruction comes next.
            // Empty text or an immediate '<' therefore passes, and a malformed comment or
            // instruction fails.
            for (;;)
            {
                skipWhitespace();

                if (startsWith ("<!--"))
                {
                    if (! comment())
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! instruction())
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        bool comment()
        {
            skip ("<!--");

            // Stops at the first "--", which must then be "-->". "--" inside a comment therefore
            // fails, as XML requires, and "<!---->" passes.
            while (! startsWith ("--"))
                if (! character())
                    return false;

            return skip ("-->");
        }

        bool instruction()
        {
            skip ("<?");
            std::string_view target;

            if (! name (target))
                return false;

            // The target "xml" in any letter case is reserved. A declaration anywhere but at the
            // very start reaches this point and fails.
            if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
                return false;

            if (skip ("?>"))
                return true;

            // After the target comes either "?>" right away or white space and then content.
            if (! skipWhitespace())
                return false;

            // The content runs to the first "?>"; an unclosed instruction fails at the end of the
            // text.
            while (! skip ("?>"))
                if (! character())
                    return false;

            return true;
        }

        bool characterData()
        {
            skip ("<![CDATA[");

            // CDATA content runs to the first "]]>" and may hold '<' and '&' freely.
            while (! skip ("]]>"))
                if (! character())
                    return false;

            return true;
        }

        /** An entity or character reference, from its ampersand. */
        bool reference()
        {
            skip ("&");

            // Tested before "#", because "&#x41;" would otherwise take the decimal path and fail
            // on the 'x'. An upper-case "&#X" takes that path and fails.
            if (skip ("#x"))
                return characterReference (16);

            if (skip ("#"))
                return characterReference (10);

            std::string_view entity;

            if (! name (entity) || ! skip (";"))
                return false;

            // Only the five predefined entities; any other name, even a well-formed one, fails.
            return entity == "lt" || entity == "gt" || entity == "amp" || entity == "apos" || entity == "quot";
        }

        bool characterReference (uint32_t base)
        {
            uint32_t value = 0;
            auto anyDigits = false;

            // value never exceeds 0x110000 before being multiplied, and 0x110000 × 16 fits in 32
            // bits. A long run such as "&#99999999999;" therefore stays at 0x110000, an illegal
            // value, instead of wrapping round to a legal one.
            for (; ! atEnd(); ++position)
            {
                const auto c = *position;
                uint32_t digit;

                if (c >= '0' && c <= '9')                          digit = c - '0';
                else if (base == 16 && c >= 'a' && c <= 'f')       digit = c - 'a' + 10;
                else if (base == 16 && c >= 'A' && c <= 'F')       digit = c - 'A' + 10;
                else                                               break;

                // Leading zeros are allowed without limit; the value saturates past any character.
                value = std::min<uint32_t> (value * base + digit, 0x110000);
                anyDigits = true;
            }

            // Needs a digit, the semicolon and a legal character: "&#65;" passes, while "&#0;",
            // "&#;" and "&#65" fail.
            return anyDigits && skip (";") && isLegalCharacter (value);
        }

        /** A start tag from its '<'; tells whether it also closes itself. */
        bool startTag (std::string_view& tag, bool& closesItself)
        {
            skip ("<");

            if (! name (tag))
                return false;

            // The vector is shared across tags and only refilled here, so its storage is reused.
            attributeNames.clear();

            for (;;)
            {
                // Taken before "/>" and ">", so "<a >" and "<a />" pass.
                const auto spaced = skipWhitespace();

                if (skip ("/>"))
                {
                    closesItself = true;
                    break;
                }

                if (skip (">"))
                {
                    closesItself = false;
                    break;
                }

                std::string_view attribute;

                // Each attribute must follow white space: in <a x="1"y="2"> the second fails.
                if (! spaced || ! name (attribute)
                    || ! quotedValue ([this] (char closing) { return attributeValueCharacters (closing); }))
                    return false;

                attributeNames.push_back (attribute);
            }

            // Sorting brings equal names side by side, so adjacent_find detects any duplicate. The
            // comparison is by bytes, so "a" and "A" count as different.
            std::sort (attributeNames.begin(), attributeNames.end());
            return std::adjacent_find (attributeNames.begin(), attributeNames.end()) == attributeNames.end();
        }

        bool attributeValueCharacters (char closing)
        {
            while (! at (closing))
            {
                // A raw '<' fails, and a '&' must start a valid reference. The other kind of quote
                // may appear freely, since only `closing` ends the value.
                if (at ('<') || ! (at ('&') ? reference() : character()))
                    return false;
            }

            return true;
        }

        bool endTag (std::string_view expected)
        {
            skip ("</");
            std::string_view tag;

            // Must repeat the innermost open name byte for byte; white space is allowed only
            // before '>'.
            if (! name (tag) || tag != expected)
                return false;

            skipWhitespace();
            return skip (">");
        }

        /** The root element and everything inside it, without recursion. */
        bool element()
        {
            if (! at ('<'))
                return false;

            // The open names live in a fixed array instead of on the call stack, so nesting costs
            // no recursion. The views point into the input text.
            std::array<std::string_view, maximumXmlDepth> open;
            int depth = 0;
            std::string_view tag;
            bool closesItself = false;

            if (! startTag (tag, closesItself))
                return false;

            if (closesItself)
                return true;

            // The root counts as depth 1. The check further down refuses a child that would be the
            // 65th open element.
            open[(size_t) depth++] = tag;

            while (depth > 0)
            {
                bool ok;

                // The special openings are tested before the bare '<', so a comment, CDATA section
                // or instruction is never read as a start tag. Any other "<!" falls to startTag
                // and fails.
                if (startsWith ("</"))
                {
                    // depth drops even when the end tag is wrong, which does no harm because the
                    // walk then returns false.
                    ok = endTag (open[(size_t) (depth - 1)]);
                    --depth;
                }
                else if (startsWith ("<!--"))
                {
                    ok = comment();
                }
                else if (startsWith ("<![CDATA["))
                {
                    ok = characterData();
                }
                else if (startsWith ("<?"))
                {
                    ok = instruction();
                }
                else if (at ('<'))
                {
                    ok = startTag (tag, closesItself);

                    if (ok && ! closesItself)
                    {
                        ok = depth < maximumXmlDepth;

                        if (ok)
                            open[(size_t) depth++] = tag;
                    }
                }
                else if (at ('&'))
                {
                    ok = reference();
                }
                else
                {
                    // '<' and '&' have already been routed, so this is plain text, in which "]]>"
                    // is forbidden.
                    ok = ! startsWith ("]]>") && character();
                }

                if (! ok)
                    return false;
            }

            return true;
        }

        //==============================================================================
        const uint8_t* position;
        const uint8_t* const end;
        std::vector<std::string_view> attributeNames;
    };
}

bool isWellFormedXml (const char* text, size_t numBytes)
{
    // A null pointer gives false instead of a crash, whatever numBytes says.
    return text != nullptr && Checker (text, numBytes).document();
}

bool hasInstructionInsideElements (std::string_view xml)
{
    // Skips each '<' that opens a declaration, instruction or comment ("<?" or "<!"). At the first
    // other one it answers whether any "<?" lies from there on. For "<?xml
    // version='1.0'?><a/><?p?>", the '<' of "<a" is the first such one, and the trailing
    // instruction makes it true.
    for (size_t i = xml.find ('<'); i != std::string_view::npos; i = xml.find ('<', i + 1))
    {
        // A '<' at the very end gives '\0' and is taken as an element start.
        const auto next = i + 1 < xml.size() ? xml[i + 1] : '\0';

        if (next != '?' && next != '!')
            return xml.find ("<?", i) != std::string_view::npos;
    }

    return false;
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (std::string_view text)
{
    // The full check runs first, so the instruction scan and JUCE's parser only ever see text that
    // has passed it. Either test failing gives null.
    if (! isWellFormedXml (text.data(), text.size()) || hasInstructionInsideElements (text))
        return {};

    // The bytes have already been proved to be valid UTF-8, and the length is passed explicitly,
    // so no terminator is needed.
    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}
}
