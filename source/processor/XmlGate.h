// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace tervane
{
    /** The deepest nesting of elements that isWellFormedXml lets through. A saved state is one
        element deep; a parser that recurses per level must never run out of stack on a block. */
    constexpr int maximumXmlDepth = 64;

    /** Whether the bytes are a well-formed XML 1.0 document in UTF-8, judged strictly and
        without a document type: an optional byte-order mark and XML declaration; comments,
        processing instructions and white space before and after one root element; elements
        properly nested and closed, at most maximumXmlDepth deep; attributes quoted, separated
        and unique; only the five predefined entities and character references to legal
        characters; CDATA sections; nothing but legal characters in valid UTF-8.

        Stricter than XML in two ways, for what this product reads never has them: a document
        type declaration is refused, and names are held to ASCII letters, digits and "_:-.".
        Reads the given bytes and nothing beyond them, whatever they hold. */
    bool isWellFormedXml (const char* text, size_t numBytes);

    /** Whether a processing instruction follows the start of the first element. That is
        well-formed, but JUCE's parser loops for ever on one followed by text inside an element:
        it skips the instruction as white space, then rolls back over it. */
    bool hasInstructionInsideElements (std::string_view xml);

    /** JUCE's parse of the text when the text is well-formed and holds nothing else that JUCE's
        parser mishandles; nothing otherwise. JUCE's parser reads past the end of some malformed
        text, recurses once per level of nesting, and loops for ever on some well-formed text, so
        text from outside reaches it only through here. */
    std::unique_ptr<juce::XmlElement> parseXmlSafely (std::string_view text);
}
