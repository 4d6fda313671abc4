// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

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

        A document type declaration is refused: nothing this product reads carries one.
        Reads the given bytes and nothing beyond them, whatever they hold. */
    bool isWellFormedXml (const char* text, size_t numBytes);
}
