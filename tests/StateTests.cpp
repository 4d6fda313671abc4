// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // The block a new instance saves; both levels are 0.8695652173913043, which is 80 / 92.
    const char* const newInstanceXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS uiWidth=\"472\" uiHeight=\"480\" "
        "Mid=\"0.8695652173913043\" Side=\"0.8695652173913043\" StoredProgramNum=\"0\"/>";

    void appendLittleEndian (juce::MemoryBlock& block, uint32_t value)
    {
        // Lowest byte first, so 0x21324356 is stored as 0x56, 0x43, 0x32, 0x21.
        const uint8_t bytes[] = { (uint8_t) value, (uint8_t) (value >> 8), (uint8_t) (value >> 16), (uint8_t) (value >> 24) };
        block.append (bytes, 4);
    }

    /** A block in the saved format around any text, with the length field given or taken from the text. */
    juce::MemoryBlock makeBlock (const std::string& text, int64_t lengthField = -1, uint32_t magic = 0x21324356)
    {
        juce::MemoryBlock block;
        appendLittleEndian (block, magic);
        // A negative lengthField means the text's own length; other values are cut to 32 bits, so
        // 0xfffffff0 is stored as given even though it exceeds any text.
        appendLittleEndian (block, (uint32_t) (lengthField < 0 ? (int64_t) text.size() : lengthField));
        block.append (text.data(), text.size());
        // A terminating zero byte follows the text and is not counted in the length field.
        block.append ("", 1);
        return block;
    }

    std::string settings (const std::string& attributes, const std::string& tag = "MYPLUGINSETTINGS")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + attributes + "/>";
    }

    juce::MemoryBlock fromBase64 (const char* text)
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (text);
        return block;
    }

    /** A well-formed settings element with empty elements nested inside it, depth levels deep. */
    std::string deeplyNested (int depth)
    {
        // 200000 levels of <a> nest far deeper than the editor's own settings ever would, while
        // staying well-formed.
        std::string text = "<MYPLUGINSETTINGS uiWidth=\"600\">";

        for (int i = 0; i < depth; ++i)
            text += "<a>";

        for (int i = 0; i < depth; ++i)
            text += "</a>";

        return text + "</MYPLUGINSETTINGS>";
    }

    /** A processor whose members all differ from a new instance's, so that any change shows. */
    struct StateFixture : ::testing::Test
    {
        // Every member differs from a new instance's, so a restore that leaves a field alone or
        // resets it to a default can be told apart.
        StateFixture()
        {
            processor.uiWidth = 500;
            processor.uiHeight = 510;
            processor.parameters.midValue = 0.25;
            processor.parameters.sideValue = 0.75;
            processor.storedProgramNum = 3;
        }

        void restore (const juce::MemoryBlock& block)
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        JuceDemoPluginAudioProcessor processor;
    };
}

TEST (SavedState, newInstanceSavesTheDocumentedBlockByteForByte)
{
    JuceDemoPluginAudioProcessor processor;
    juce::MemoryBlock block;
    // The block starts out holding five stale bytes, so equality with the expected block shows
    // that saving replaces its contents rather than appending to them.
    block.append ("stale", 5);
    processor.getStateInformation (block);

    const auto expected = makeBlock (newInstanceXml);
    ASSERT_EQ (block.getSize(), expected.getSize()) << block.toString();
    EXPECT_EQ (block, expected) << block.toString();

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // The first four bytes are the magic number in little-endian order, and the block ends with
    // the zero byte that follows the text.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST (SavedState, restoresIntoAnotherInstance)
{
    JuceDemoPluginAudioProcessor source;
    source.uiWidth = 640;
    source.uiHeight = 700;
    source.parameters.midValue = 0.123456789012345;
    source.parameters.sideValue = 0.987654321098765;
    // Side is set again after the program is selected, so the saved side is 0.5 and not the
    // program's level, while the stored program number stays 6.
    source.setCurrentProgram (6);
    source.parameters.sideValue = 0.5;

    juce::MemoryBlock block;
    source.getStateInformation (block);

    JuceDemoPluginAudioProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (target.uiWidth.load(), 640);
    EXPECT_EQ (target.uiHeight.load(), 700);
    // Mid is only required within 1e-15, since the level travels as decimal text.
    EXPECT_NEAR (target.parameters.midValue.load(), source.parameters.midValue.load(), 1.0e-15);
    EXPECT_EQ (target.parameters.sideValue.load(), 0.5);
    EXPECT_EQ (target.storedProgramNum.load(), 6);
    // The restore sets storedProgramNum but leaves the current program at its default of 0.
    EXPECT_EQ (target.getCurrentProgram(), 0) << "the program itself is not selected by a restore";
    // userSideValue is expected at 80 / 92, the same figure a new instance saves for both levels.
    EXPECT_EQ (target.parameters.userSideValue.load(), 80.0 / 92.0);
}

TEST_F (StateFixture, partialAndOddlyWrittenAttributesAreReadAsTheyStand)
{
    struct Case
    {
        const char* what;
        std::string attributes;
        int32_t width, height, storedProgram;
        double mid, side;
    };

    // Every expectation not set by an attribute is the fixture's 500, 510, 3, 0.25 or 0.75,
    // showing the field was left alone; attribute names are matched case by case, so the wrongly
    // cased ones change nothing.
    const Case cases[] = {
        { "side missing", "uiWidth=\"600\" uiHeight=\"610\" Mid=\"0.5\" StoredProgramNum=\"2\"", 600, 610, 2, 0.5, 0.75 },
        { "only the program", "StoredProgramNum=\"5\"", 500, 510, 5, 0.25, 0.75 },
        { "attribute names in other case", "uiwidth=\"600\" UIHEIGHT=\"600\" mid=\"0.5\" SIDE=\"0.5\" storedprogramnum=\"1\"",
          500, 510, 3, 0.25, 0.75 },
        { "numbers read like atoi", "uiWidth=\" +300px\" uiHeight=\"400.9\" StoredProgramNum=\"-7x\"", 300, 400, -7, 0.25, 0.75 },
        { "malformed numbers read as 0", "Mid=\"abc\" Side=\"\" StoredProgramNum=\"none\"", 500, 510, 0, 0.0, 0.0 },
        { "levels above 1 and below 0 are clamped", "Mid=\"1.5\" Side=\"-0.25\"", 500, 510, 3, 1.0, 0.0 },
        { "levels that are not finite are ignored", "Mid=\"1e999\" Side=\"-1e400\"", 500, 510, 3, 0.25, 0.75 },
        { "exponents beyond any number are ignored", "Mid=\"0.e8695652173913043\" Side=\" -5E-000012345678\"",
          500, 510, 3, 0.25, 0.75 },
        { "exponents with leading zeros are read", "Mid=\"5e-0000001\" Side=\"0.5E+00000\"", 500, 510, 3, 0.5, 0.5 },
        { "unusable editor sizes are ignored", "uiWidth=\"0\" uiHeight=\"-480\"", 500, 510, 3, 0.25, 0.75 },
        { "absurd editor sizes are ignored", "uiWidth=\"100000\" uiHeight=\"8193\"", 500, 510, 3, 0.25, 0.75 },
        { "smallest and largest editor sizes are taken", "uiWidth=\"64\" uiHeight=\"8192\"", 64, 8192, 3, 0.25, 0.75 },
    };

    for (const auto& c : cases)
    {
        // Each case restores into its own processor with the fixture's values, so no case sees
        // what an earlier one set.
        JuceDemoPluginAudioProcessor fresh;
        fresh.uiWidth = 500;
        fresh.uiHeight = 510;
        fresh.parameters.midValue = 0.25;
        fresh.parameters.sideValue = 0.75;
        fresh.storedProgramNum = 3;

        // A prolog and a MYPLUGINSETTINGS element around the case's attributes, in a block with
        // the magic and the text's length.
        const auto block = makeBlock (settings (c.attributes));
        fresh.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (fresh.uiWidth.load(), c.width) << c.what;
        EXPECT_EQ (fresh.uiHeight.load(), c.height) << c.what;
        EXPECT_EQ (fresh.storedProgramNum.load(), c.storedProgram) << c.what;
        EXPECT_EQ (fresh.parameters.midValue.load(), c.mid) << c.what;
        EXPECT_EQ (fresh.parameters.sideValue.load(), c.side) << c.what;
        EXPECT_EQ (fresh.getCurrentProgram(), 0) << c.what;
    }
}

TEST_F (StateFixture, unusableBlocksChangeNothing)
{
    // A block that would change every field if it were read, so each broken variant of it proves
    // that nothing was taken from it.
    const auto good = settings ("uiWidth=\"600\" uiHeight=\"600\" Mid=\"0.5\" Side=\"0.5\" StoredProgramNum=\"1\"");

    struct Case { const char* what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // Only the magic and the length field, with no text after them.
    cases.push_back ({ "eight bytes", juce::MemoryBlock (makeBlock (good).getData(), 8) });
    cases.push_back ({ "wrong magic", makeBlock (good, -1, 0x21324357) });
    cases.push_back ({ "magic in the other byte order", makeBlock (good, -1, 0x56433221) });
    cases.push_back ({ "length zero", makeBlock (good, 0) });
    // 0xfffffff0 has its top bit set, so read as a signed 32-bit length it is negative.
    cases.push_back ({ "negative length", makeBlock (good, 0xfffffff0) });
    // 45 bytes of the text end partway through the tag name, after the 38-byte prolog, a space and
    // the opening angle bracket.
    cases.push_back ({ "length cut into the tag", makeBlock (good, 45) });
    cases.push_back ({ "unterminated attribute", makeBlock ("<MYPLUGINSETTINGS uiWidth=\"600/>") });
    cases.push_back ({ "unclosed element", makeBlock ("<MYPLUGINSETTINGS uiWidth=\"600\">") });
    cases.push_back ({ "stray characters", makeBlock ("<<MYPLUGINSETTINGS uiWidth=\"600\"/>") });
    cases.push_back ({ "junk after the tag", makeBlock ("<MYPLUGINSETTINGS uiWidth=\"600\" / junk") });
    cases.push_back ({ "not XML at all", makeBlock ("just some words") });
    cases.push_back ({ "text starts with a zero byte", makeBlock (std::string ("\0", 1) + good) });
    cases.push_back ({ "broken UTF-8 inside an attribute",
                       makeBlock ("<MYPLUGINSETTINGS uiWidth=\"600\" Mid=\"" + std::string (40, '\xff') + "0.5\"/>") });
    cases.push_back ({ "a multi-byte character cut at the end",
                       makeBlock ("<MYPLUGINSETTINGS uiWidth=\"600\" Mid=\"0.5\"/>\xe2\x82") });
    cases.push_back ({ "an instruction followed by text inside the element",
                       makeBlock ("<?xml version=\"1.0\"?><MYPLUGINSETTINGS uiWidth=\"600\"><?x?>=</MYPLUGINSETTINGS>") });
    cases.push_back ({ "an unterminated character reference at the end of the text",
                       fromBase64 ("VkMyIQEAAGk8SU5HUyA+dSAmIWk7MiYhaTsyR1M1NTU1NTU1NTU1NTU1NTU1JiNYAAAANTU1XTU1NTU1NTU1NTU1NTU1"
                                   "NUw+dSBDJiM1NT94NTU1NTU1NTXzvBgBYGAAADU+ZDU1QyV1Vmg1ITU1") });
    cases.push_back ({ "text after the element", makeBlock (good + " junk") });
    // 200000 levels of nesting; the restore must refuse the block and leave the state as it was.
    cases.push_back ({ "elements nested deeper than a parser can recurse", makeBlock (deeplyNested (200000)) });
    cases.push_back ({ "another root tag", makeBlock (settings ("uiWidth=\"600\" Mid=\"0.5\"", "OTHERSETTINGS")) });
    // The tag name must match whole: a longer name that begins with it is refused.
    cases.push_back ({ "tag with a suffix", makeBlock (settings ("uiWidth=\"600\" Mid=\"0.5\"", "MYPLUGINSETTINGS2")) });

    for (const auto& c : cases)
    {
        // The whole state is snapshotted before each case and compared after, so any field changed
        // by a refused block fails the case.
        const tervane::testing::StateSnapshot before (processor);
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_TRUE (tervane::testing::StateSnapshot (processor) == before) << c.what;
    }

    // A null pointer with a positive size, then real data with a negative size; neither may change
    // the width.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.data(), -5);
    EXPECT_EQ (processor.uiWidth.load(), 500);
}

TEST_F (StateFixture, tagInOtherLetterCaseIsAccepted)
{
    // The root tag is matched whatever its letter case, unlike the attribute names, which must
    // match exactly.
    restore (makeBlock (settings ("uiWidth=\"600\" Mid=\"0.5\"", "myPluginSettings")));
    EXPECT_EQ (processor.uiWidth.load(), 600);
    EXPECT_EQ (processor.parameters.midValue.load(), 0.5);
}

TEST_F (StateFixture, wellFormedBlocksWrittenOtherwiseAreRestored)
{
    // These texts use comments, single quotes, a character reference, a prolog, a child element, a
    // CDATA section, entity references and a trailing comment; each must still restore width 600
    // and mid 0.5.
    const std::string texts[] = {
        "<!-- saved by hand --><MYPLUGINSETTINGS\n\tuiWidth='600' Mid=\"&#48;.5\"></MYPLUGINSETTINGS>\n",
        "<?xml version=\"1.0\"?>\n<MYPLUGINSETTINGS uiWidth=\"600\" Mid=\"0.5\"><child/><![CDATA[x]]></MYPLUGINSETTINGS>",
        "<MYPLUGINSETTINGS uiWidth=\"600\" Mid=\"0.5\" Other=\"&lt;&amp;&gt;\"/><!-- after the element -->",
    };

    for (const auto& text : texts)
    {
        processor.uiWidth = 500;
        processor.parameters.midValue = 0.25;
        restore (makeBlock (text));
        EXPECT_EQ (processor.uiWidth.load(), 600) << text;
        EXPECT_EQ (processor.parameters.midValue.load(), 0.5) << text;
    }
}

TEST_F (StateFixture, lengthBeyondTheBlockReadsWhatIsThere)
{
    // The length field claims 100000 bytes, far more than the block holds; only the bytes actually
    // present are read, and they restore normally.
    restore (makeBlock (settings ("uiWidth=\"600\" Mid=\"0.5\""), 100000));
    EXPECT_EQ (processor.uiWidth.load(), 600);
    EXPECT_EQ (processor.parameters.midValue.load(), 0.5);
}

TEST_F (StateFixture, restoreTellsTheHostOnlyAfterItsCallHasReturned)
{
    struct Counter final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        int changes = 0;
    } counter;

    // The listener counts each change of the mid parameter's value that reaches listeners.
    processor.getMidParameter().addListener (&counter);
    restore (makeBlock (settings ("Mid=\"0.5\" Side=\"0.5\" StoredProgramNum=\"2\"")));
    // The restore has already set the level and the parameter's value, yet no listener has heard
    // of it during the call.
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (processor.parameters.midValue.load(), 0.5);
    EXPECT_EQ (processor.getMidParameter().getValue(), 0.5f);

    // Once the message loop runs, the listeners are told exactly once, and the level stays at what
    // the restore set.
    tervane::testing::pumpMessages (20);
    processor.getMidParameter().removeListener (&counter);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (processor.parameters.midValue.load(), 0.5) << "the refresh repeats the value, it sets nothing";
}
