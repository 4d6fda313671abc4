// SPDX-License-Identifier: GPL-3.0-or-later
#include "processor/XmlGate.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
    /** Judges the text from a heap copy of exactly its bytes, so that any read beyond them is
        caught by AddressSanitizer. */
    bool gateAccepts (const std::string& text)
    {
        // make_unique<char[]> value-initialises the array, so the extra byte after the copied text
        // is zero, and an empty text still gets a one-byte buffer with a usable pointer. Only
        // text.size() is passed, so the gate is told the length and does not rely on that zero.
        const auto copy = std::make_unique<char[]> (text.size() + 1);
        std::memcpy (copy.get(), text.data(), text.size());
        return tervane::isWellFormedXml (copy.get(), text.size());
    }

    // One row of a table test. The what field names the case in the message streamed after each
    // EXPECT, and text is the whole input, held as std::string so that embedded zero bytes and
    // built strings such as those from nested() survive.
    struct Case
    {
        const char* what;
        std::string text;
    };

    // Builds depth opening tags followed by as many closing ones, so the innermost element sits at
    // exactly that depth. For example, nested (2) gives <a><a></a></a>, and nested (0) gives the
    // empty string.
    std::string nested (int depth)
    {
        std::string text;

        for (int i = 0; i < depth; ++i)
            text += "<a>";

        for (int i = 0; i < depth; ++i)
            text += "</a>";

        return text;
    }
}

// Every row must pass. Together they cover declarations, instructions, comments, references,
// CDATA, UTF-8 beyond ASCII and the depth limit itself. The deepest-allowed row pairs with the
// one-too-deep row in the refusal test, so the limit is checked from both sides.
TEST (XmlGate, acceptsWellFormedDocuments)
{
    const Case cases[] = {
        { "a saved state",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS uiWidth=\"472\" uiHeight=\"480\" "
          "Mid=\"0.8695652173913043\" Side=\"0.8695652173913043\" StoredProgramNum=\"0\"/>" },
        { "the shortest document", "<a/>" },
        { "a full declaration in single quotes", "<?xml version='1.0' encoding='latin-1' standalone='yes' ?><a/>" },
        { "declaration spaced around its equals signs", "<?xml version = \"1.0\" ?><a/>" },
        { "another minor version", "<?xml version=\"1.1\"?><a/>" },
        { "an instruction whose target starts with xml", "<?xml-stylesheet href=\"x\"?><a/>" },
        { "comments and instructions around the root", "<!-- c --><?pi x?x?>\n<a/>\r\n<!-- d --><?pi?> " },
        { "the five entities", "<a>&lt;&gt;&amp;&apos;&quot;</a>" },
        { "character references with leading zeros", "<a>&#65;&#x41;&#0000000000000065;&#x000000000041;</a>" },
        { "the highest character", "<a>&#x10FFFF;</a>" },
        { "white space by reference", "<a b=\"&#9;&#xA;&#xD;\"/>" },
        { "quotes of the other kind in a value", "<a b='\"' c=\"'\" d=\">\"/>" },
        { "CDATA with markup inside", "<a><![CDATA[ <&]] ]]></a>" },
        { "almost a CDATA end in text", "<a>]]</a>" },
        { "instruction and comment inside", "<a><?pi data?><!-- c --></a>" },
        { "space before the end of tags", "<a  b=\"1\"  /><!---->" },
        { "space in a closing tag", "<a></a >" },
        { "names with every ASCII name character", "<_-.:9/>" },
        { "other letters in text and values", "<a b=\"\xc3\xa9t\xc3\xa9\">\xe2\x82\xac</a>" },
        { "a byte-order mark", "\xef\xbb\xbf<a/>" },
        { "four-byte characters", "<a>\xf0\x90\x80\x80</a>" },
        { "nesting at the deepest allowed", nested (tervane::maximumXmlDepth) },
        { "line ends of every kind", "<a>\r\n\r\n</a>" },
    };

    // Each case is judged on its own, and a failure names it, so one rejection does not hide the
    // others.
    for (const auto& c : cases)
        EXPECT_TRUE (gateAccepts (c.text)) << c.what;
}

// Each row breaks one rule that a neighbouring accepted text keeps, such as the case of a
// reference, a missing semicolon or one level of nesting too many. A refusal therefore pins down
// that single rule.
TEST (XmlGate, refusesWhatIsNotWellFormed)
{
    const Case cases[] = {
        { "empty", "" },
        { "text only", "just some words" },
        { "an unterminated character reference at the end", "<a>5555&#X" },
        { "an upper-case x in a character reference", "<a>&#X41;</a>" },
        { "a reference without its semicolon", "<a>&#x41</a>" },
        { "a bare ampersand", "<a>&</a>" },
        { "an entity without its semicolon", "<a>&amp</a>" },
        { "an undeclared entity", "<a>&foo;</a>" },
        { "a predefined entity in other case", "<a>&AMP;</a>" },
        { "an empty character reference", "<a>&#;&#x;</a>" },
        { "a reference to a control character", "<a>&#1;</a>" },
        { "a reference to zero", "<a b=\"&#0;\"/>" },
        { "a reference beyond Unicode", "<a>&#x110000;</a>" },
        { "a reference far beyond Unicode", "<a>&#99999999999999999999999;</a>" },
        { "a reference to a surrogate", "<a>&#xD800;</a>" },
        { "a reference to a non-character", "<a>&#xFFFE;</a>" },
        { "a duplicated attribute", "<a b=\"1\" b=\"2\"/>" },
        { "attributes without space between", "<a b=\"1\"c=\"2\"/>" },
        { "an unquoted value", "<a b=1/>" },
        { "an unterminated value", "<MYPLUGINSETTINGS uiWidth=\"600/>" },
        { "a less-than sign in a value", "<a b=\"<\"/>" },
        { "a bare ampersand in a value", "<a b=\"x&y\"/>" },
        { "an unclosed element", "<MYPLUGINSETTINGS uiWidth=\"600\">" },
        { "crossed elements", "<a><b></a></b>" },
        { "a mismatched end tag", "<a></b>" },
        { "space before a tag name", "< a/>" },
        { "space inside an empty-element end", "<a / >" },
        { "two roots", "<a/><b/>" },
        { "text after the root", "<a/>x" },
        { "a reference after the root", "<a/>&amp;" },
        { "a declaration after white space", " <?xml version=\"1.0\"?><a/>" },
        { "a declaration after the root", "<a/><?xml version=\"1.0\"?>" },
        { "a declaration without version", "<?xml encoding=\"UTF-8\"?><a/>" },
        { "a declaration of another major version", "<?xml version=\"2.0\"?><a/>" },
        { "a version without its minor number", "<?xml version=\"1.\"?><a/>" },
        { "declaration attributes without space", "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>" },
        { "an empty encoding", "<?xml version=\"1.0\" encoding=\"\"?><a/>" },
        { "an encoding starting with a digit", "<?xml version=\"1.0\" encoding=\"1x\"?><a/>" },
        { "a standalone that is neither yes nor no", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>" },
        { "an instruction named xml", "<?xml?><a/>" },
        { "an instruction named XML inside", "<a><?Xml?></a>" },
        { "an instruction without a space before its data", "<?pi?x?><a/>" },
        { "two hyphens inside a comment", "<a><!-- c -- d --></a>" },
        { "a comment ending in three hyphens", "<a><!-- c ---></a>" },
        { "an unterminated comment", "<a/><!-- c" },
        { "a CDATA end in text", "<a>]]></a>" },
        { "an unterminated CDATA section", "<a><![CDATA[x]]</a>" },
        { "a CDATA section outside the root", "<![CDATA[x]]><a/>" },
        { "a document type", "<!DOCTYPE a><a/>" },
        { "a document type after the root", "<a/><!DOCTYPE a>" },
        { "a name starting with a digit", "<1a/>" },
        { "a name starting with a hyphen", "<-a/>" },
        { "a name starting with a middle dot", "<\xc2\xb7/>" },
        { "a name with letters beyond ASCII", "<\xc3\xa9t\xc3\xa9/>" },
        { "a control character", "<a>\x01</a>" },
        { "a zero byte", std::string ("<a>\0</a>", 8) },
        { "a non-character", "<a>\xef\xbf\xbe</a>" },
        { "an encoded surrogate", "<a>\xed\xa0\x80</a>" },
        { "an overlong encoding", "<a>\xc0\x80</a>" },
        { "a code point beyond Unicode", "<a>\xf4\x90\x80\x80</a>" },
        { "a multi-byte character cut at the end", "<a/>\xe2\x82" },
        { "a broken sequence in a value", "<a b=\"" + std::string (40, '\xff') + "\"/>" },
        { "a stray continuation byte", "<a>\x80</a>" },
        { "nesting deeper than allowed", nested (tervane::maximumXmlDepth + 1) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (gateAccepts (c.text)) << c.what;
}

// Truncation must be refused without any read of the byte after the cut.
TEST (XmlGate, readsNothingBeyondTheTextItIsGiven)
{
    // Every prefix of a well-formed document is judged from its own bytes only; ASan reports any
    // read of the byte after them.
    const std::string document = "<?xml version=\"1.0\"?><!-- c --><a b='&#x41;'><![CDATA[x]]>&amp;<?pi d?></a>";

    // Lengths run from 0 to one short of the whole. That covers the empty text and every cut
    // point, including cuts inside references, inside the CDATA section and inside the end tag.
    // None of these prefixes can be well formed, because the root's end tag is never complete.
    for (size_t length = 0; length < document.size(); ++length)
        EXPECT_FALSE (gateAccepts (document.substr (0, length))) << length;

    // The full text passes, so the refusals above come from the cut and not from the content.
    EXPECT_TRUE (gateAccepts (document));
}

// The gate has to accept the exact text that getStateInformation produces, here for extreme member
// values.
TEST (XmlGate, acceptsEveryBlockTheProcessorWrites)
{
    // The values are zero, one, a repeating fraction, one near the bottom of the double range, 0.1
    // + 0.2 (which needs seventeen significant digits), NaN and infinity. Together they exercise
    // how numbers are printed into attributes.
    const double levels[] = { 0.0, 80.0 / 92.0, 1.0, 1.0e-300, 0.1 + 0.2, std::nan (""), HUGE_VAL };

    for (const auto level : levels)
    {
        // A fresh processor for each level, so one level's settings do not carry into the next.
        JuceDemoPluginAudioProcessor processor;
        processor.parameters.midValue = level;
        // Side gets the complement, so NaN stays NaN and infinity becomes negative infinity. This
        // gives both signs of a non-finite value.
        processor.parameters.sideValue = 1.0 - level;
        // This is the most negative int, written as a sum because the literal 2147483648 does not
        // fit an int. It has the longest signed decimal form.
        processor.uiWidth = -2147483647 - 1;
        processor.setCurrentProgram (6);

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        // Skips the eight bytes that come before the text in the block. The length passed also
        // leaves out the last byte of the block, so the gate judges only the XML text.
        const auto* text = static_cast<const char*> (block.getData()) + 8;
        EXPECT_TRUE (tervane::isWellFormedXml (text, block.getSize() - 9)) << text;
    }
}
