// SPDX-License-Identifier: GPL-3.0-or-later
// Any text held against the XML gate: its verdict is expat's (apart from the document types and
// the nesting it refuses on purpose), what it lets through JUCE parses without a sanitizer report
// into the element expat sees, and every block the processor writes passes it.
#include "ExpatReference.h"

#include "processor/PluginProcessor.h"
#include "processor/XmlGate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "invariant broken: %s\n", what);
            std::abort();
        }
    }

    template <typename Value>
    Value take (const uint8_t*& data, size_t& size)
    {
        Value value {};
        const auto n = std::min (sizeof (Value), size);
        std::memcpy (&value, data, n);
        data += n;
        size -= n;
        return value;
    }

    /** The same bytes read as a state that a host and the editor can give a processor, which
        the processor then writes. */
    void checkWrittenBlock (const uint8_t* data, size_t size)
    {
        static JuceDemoPluginAudioProcessor processor;
        processor.uiWidth = take<int32_t> (data, size);
        processor.uiHeight = take<int32_t> (data, size);
        processor.getMidParameter().setValue (take<float> (data, size));
        processor.getSideParameter().setValue (take<float> (data, size));
        processor.currentProgram = take<int32_t> (data, size);

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const std::string_view text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
        check (tervane::isWellFormedXml (text.data(), text.size()), "the gate refused a block the processor wrote");
        check (tervane::parseXmlSafely (text) != nullptr, "a block the processor wrote did not parse");
    }
}

// libFuzzer calls this for every input it tries.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto accepted = tervane::isWellFormedXml (text.data(), text.size());
    const ExpatVerdict reference (text);

    if (accepted)
        check (reference.wellFormed, "the gate accepted text that expat refuses");
    else if (reference.wellFormed)
        check (reference.hasDocumentType || reference.hasNamesBeyondAscii
                   || reference.deepestNesting > tervane::maximumXmlDepth || ! reference.hasValidVersion(),
               "the gate refused well-formed text");

    if (accepted)
    {
        const auto element = tervane::parseXmlSafely (text);
        const auto hasByteOrderMark = text.substr (0, 3) == "\xef\xbb\xbf";

        // JUCE's parser takes no byte-order mark.
        if (element != nullptr || (! hasByteOrderMark && ! tervane::hasInstructionInsideElements (text)))
            check (element != nullptr && element->getTagName() == juce::String::fromUTF8 (reference.rootName.c_str()),
                   "JUCE read another root element than expat");
    }

    checkWrittenBlock (data, size);
    return 0;
}
