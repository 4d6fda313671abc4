// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's window: its size, where every control sits, what lies in front, its images.
#include "EditorFixture.h"
#include "TervaneVersion.h"

namespace
{
    using tervane::testing::EditorFixture;

    // Pairs a control's name, which labels any failing expectation, with a function that finds
    // that control in a given editor and the bounds it must have in editor pixels.
    struct Placement
    {
        const char* name;
        // A captureless lambda converts to this plain function pointer, so each entry can reach
        // its control in whichever editor is open, including one reopened after closeEditor.
        juce::Component* (*find) (JuceDemoPluginAudioProcessorEditor&);
        juce::Rectangle<int> bounds;
    };

    // The knobs share their faders' columns but run from the top edge down to 222, just above the
    // text boxes. For example, midFader's 263..293 by 40..210 lies inside midKnob's 263..293 by
    // 0..222.
    const Placement placements[] = {
        { "midFader", [] (auto& e) -> juce::Component* { return &e.midFader; }, { 263, 40, 30, 170 } },
        { "sideFader", [] (auto& e) -> juce::Component* { return &e.sideFader; }, { 331, 40, 30, 170 } },
        { "midKnob", [] (auto& e) -> juce::Component* { return &e.midKnob; }, { 263, 0, 30, 222 } },
        { "sideKnob", [] (auto& e) -> juce::Component* { return &e.sideKnob; }, { 331, 0, 30, 222 } },
        { "midGraphicalSlider", [] (auto& e) -> juce::Component* { return &e.midGraphicalSlider; }, { 114, 86, 16, 90 } },
        { "plusSideGraphicalSlider", [] (auto& e) -> juce::Component* { return &e.plusSideGraphicalSlider; }, { 21, 159, 95, 16 } },
        { "minusSideGraphicalSlider", [] (auto& e) -> juce::Component* { return &e.minusSideGraphicalSlider; }, { 128, 159, 95, 16 } },
        { "outputMeterL", [] (auto& e) -> juce::Component* { return &e.outputMeterL; }, { 398, 52, 11, 176 } },
        { "outputMeterR", [] (auto& e) -> juce::Component* { return &e.outputMeterR; }, { 428, 52, 11, 176 } },
        { "midTextBox", [] (auto& e) -> juce::Component* { return &e.midTextBox; }, { 251, 223, 53, 18 } },
        { "sideTextBox", [] (auto& e) -> juce::Component* { return &e.sideTextBox; }, { 320, 223, 53, 18 } },
        { "versionLabel", [] (auto& e) -> juce::Component* { return &e.versionLabel; }, { 250, 0, 120, 35 } },
        { "noticeLabel", [] (auto& e) -> juce::Component* { return &e.noticeLabel; }, { 220, 436, 240, 35 } },
    };

    // Checks every entry against the editor it is given. EXPECT_EQ keeps going after a mismatch,
    // so one run reports each misplaced control by name.
    void expectFixedLayout (JuceDemoPluginAudioProcessorEditor& editor)
    {
        // What find returns is used without a null check; each entry returns the address of a
        // member, so it cannot be null.
        for (const auto& placement : placements)
            EXPECT_EQ (placement.find (editor)->getBounds(), placement.bounds) << placement.name;
    }

    using EditorLayout = EditorFixture;
}

// The fixture's SetUp has already opened the editor, so this checks the first window a fresh
// processor gives.
TEST_F (EditorLayout, opensAtTheDefaultSizeWithEveryControlInPlace)
{
    EXPECT_EQ (editor().getWidth(), 472);
    EXPECT_EQ (editor().getHeight(), 480);
    EXPECT_FALSE (editor().isResizable());
    expectFixedLayout (editor());
}

// A second processor saves a different size. Loading that state must leave the open editor alone
// and affect only the one opened next.
TEST_F (EditorLayout, nextEditorOpensAtARestoredSizeWithTheSameLayout)
{
    JuceDemoPluginAudioProcessor other;
    other.uiWidth = 600;
    other.uiHeight = 520;
    juce::MemoryBlock state;
    other.getStateInformation (state);

    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (editor().getWidth(), 472) << "an open editor keeps its size";

    // Reopening makes createEditor pick up the restored 600 by 520. The fixed layout check shows
    // controls keep their absolute places rather than scaling with the window.
    closeEditor();
    openEditor();
    EXPECT_EQ (editor().getWidth(), 600);
    EXPECT_EQ (editor().getHeight(), 520);
    expectFixedLayout (editor());
}

// uiWidth is set to a width the editor does not have, so a saved 500 shows the state is taken from
// the editor's actual size, not from the stored field.
TEST_F (EditorLayout, savedStateCarriesTheEditorsActualSize)
{
    processor.uiWidth = 10;
    editor().setSize (500, 490);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // getXmlFromBinary gives null when the block is not in the binary XML form, hence ASSERT
    // before reading attributes.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("uiWidth"), 500);
    EXPECT_EQ (xml->getIntAttribute ("uiHeight"), 490);
}

// Child order is JUCE's z-order, where later children lie in front, so knobs listed after their
// faders are what hit-testing finds first.
TEST_F (EditorLayout, childrenLieInTheirOrderWithEachKnobInFrontOfItsFader)
{
    auto& e = editor();
    const std::vector<juce::Component*> expected { &e.midFader, &e.sideFader, &e.midKnob, &e.sideKnob,
                                                   &e.outputMeterL, &e.outputMeterR, &e.patternDisplay, &e.midTextBox,
                                                   &e.sideTextBox, &e.versionLabel, &e.noticeLabel };
    std::vector<juce::Component*> children;

    for (auto* child : e.getChildren())
        children.push_back (child);

    EXPECT_EQ (children, expected) << "the pattern display's handles are not children until the pointer is over it";

    for (auto* child : expected)
        EXPECT_TRUE (child->isVisible());

    // Below the version label, the knob is what the pointer hits over the whole fader column.
    for (int y = 35; y < 222; y += 13)
    {
        // Stepping 13 px from 35 samples y 35..217. x 270 lies in both midFader and midKnob
        // (263..293), and x 340 in both sideFader and sideKnob (331..361).
        EXPECT_EQ (e.getComponentAt (270, y), &e.midKnob) << "y " << y;
        EXPECT_EQ (e.getComponentAt (340, y), &e.sideKnob) << "y " << y;
    }
}

TEST_F (EditorLayout, labelsShowTheVersionAndTheNotice)
{
    // The expected text is built from the version constant, so the check follows that constant.
    EXPECT_EQ (editor().versionLabel.getText(), "Ver." + juce::String (tervane::versionString));
    EXPECT_EQ (editor().versionLabel.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    EXPECT_TRUE (editor().versionLabel.getFont().isBold());
    EXPECT_TRUE (editor().versionLabel.getFont().isItalic());
    EXPECT_EQ (editor().versionLabel.getFont().getHeight(), 14.0f);

    const auto notice = editor().noticeLabel.getText();
    // The expected prefix is built through CharPointer_UTF8 so that the escaped bytes are read as
    // UTF-8 text rather than as single characters.
    EXPECT_TRUE (notice.startsWith (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9")))) << notice;
    EXPECT_TRUE (notice.contains ("ORVA"));
    // Any carriage return or line feed fails this, so the notice is a single line.
    EXPECT_FALSE (notice.containsAnyOf ("\r\n"));
    EXPECT_EQ (editor().noticeLabel.findColour (juce::Label::textColourId), juce::Colour (0xffb6b6b6));
    EXPECT_EQ (editor().noticeLabel.getFont().getHeight(), 12.0f);
}

TEST_F (EditorLayout, screenReadersNameTheControls)
{
    EXPECT_EQ (editor().midFader.getTitle(), "Mid level");
    EXPECT_EQ (editor().sideFader.getTitle(), "Side level");
    EXPECT_EQ (editor().midTextBox.getTitle(), "Mid level in dB");
    EXPECT_EQ (editor().sideTextBox.getTitle(), "Side level in dB");
    EXPECT_EQ (editor().outputMeterL.getTitle(), "Left output level");
    EXPECT_EQ (editor().outputMeterR.getTitle(), "Right output level");
}

TEST_F (EditorLayout, imagesAreDecodedOnceAtTheirSizes)
{
    struct Size
    {
        int width, height;
    };

    // imageList: temp1..temp9, then the background temp13, the cap temp10 and the box face temp15.
    const Size sizes[] = { { 11, 11 }, { 11, 11 }, { 11, 11 }, { 11, 11 }, { 11, 11 }, { 11, 11 },
                           { 86, 69 }, { 86, 69 }, { 118, 84 }, { 491, 500 }, { 86, 99 }, { 46, 17 } };

    // ASSERT rather than EXPECT, so the loops below never index past either list.
    ASSERT_EQ (editor().imageList.size(), 12);
    ASSERT_EQ (editor().ledImageList.size(), 6);

    for (int i = 0; i < 12; ++i)
    {
        const auto& image = editor().imageList.getReference (i);
        ASSERT_TRUE (image.isValid()) << "entry " << i;
        EXPECT_EQ (image.getWidth(), sizes[i].width) << "entry " << i;
        EXPECT_EQ (image.getHeight(), sizes[i].height) << "entry " << i;
        EXPECT_TRUE (image.hasAlphaChannel()) << "entry " << i;
    }

    // juce::Image equality compares the shared pixel data, so equal entries mean the LED list
    // holds the same decoded images, not copies.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (editor().ledImageList.getReference (i), editor().imageList.getReference (i)) << "the cache shares LED " << i;

    // Entry 10 is the 86 by 99 image in the sizes table.
    EXPECT_EQ (editor().midKnob.knobImage, editor().imageList.getReference (10));
    // Both meters point at the editor's one LED list rather than each holding its own.
    EXPECT_EQ (editor().outputMeterL.ledImages, &editor().ledImageList);
    EXPECT_EQ (editor().outputMeterR.ledImages, &editor().ledImageList);
}

TEST_F (EditorLayout, backgroundKeepsItsLandmarksUnderTheControls)
{
    // Editor coordinates; the background is drawn 9 px left of and 10 px above the editor.
    const auto& background = editor().imageList.getReference (9);
    // Adds the background's offsets to editor coordinates: editor point (279, 60) reads image
    // pixel (288, 70).
    const auto at = [&] (int x, int y) { return background.getPixelAt (x + 9, y + 10); };

    for (int y = 60; y <= 200; y += 10)
    {
        for (const auto x : { 279, 282, 347, 350, 396, 407, 427, 438 })
            EXPECT_LT (at (x, y).getBrightness(), 0.08f) << "slots are black at x " << x << " y " << y;

        // x 274 lies left of the slot; the panel there must be brighter than the slot at 280 by
        // more than 0.05.
        EXPECT_GT (at (278 - 4, y).getBrightness(), at (280, y).getBrightness() + 0.05f) << "the panel beside the slot is lighter";
    }

    // The pattern display is dark blue.
    for (const auto& p : { juce::Point<int> (30, 65), juce::Point<int> (210, 238), juce::Point<int> (60, 200) })
    {
        const auto colour = at (p.x, p.y);
        // Blue above red by 0.05, together with brightness under 0.5, is how the test recognises
        // dark blue.
        EXPECT_GT (colour.getFloatBlue(), colour.getFloatRed() + 0.05f) << p.toString();
        EXPECT_LT (colour.getBrightness(), 0.5f) << p.toString();
    }

    EXPECT_TRUE (at (0, 0).isOpaque() || at (1, 0).isOpaque());
}

// (270, 231) lies in midTextBox, 251..304 by 223..241, below the knob's 222 edge, so the click
// focuses the box and typing leaves an edit open when the editor closes.
TEST_F (EditorLayout, closingWhileABoxHasTheFocusIsSafe)
{
    clickAt ({ 270, 231 });
    ASSERT_TRUE (editor().midTextBox.hasKeyboardFocus (false));
    type ("5");
    closeEditor();
    openEditor();
    // tick runs the timer callback the fixture stopped, so the new box catches up with the
    // parameter; "0.00" means the typed 5 was never applied.
    tick();
    EXPECT_EQ (editor().midTextBox.getText().trim(), "0.00");
}
