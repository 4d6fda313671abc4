// SPDX-License-Identifier: GPL-3.0-or-later
// The dB entry boxes under the faders, typed into with real clicks and key presses.
#include "EditorFixture.h"

namespace
{
    using tervane::testing::EditorFixture;

    // Editor coordinates for the clicks: inside the Mid entry box, inside the Side entry box, and
    // a spot of bare surface away from any control.
    const juce::Point<int> midBox { 270, 231 };
    const juce::Point<int> sideBox { 340, 231 };
    const juce::Point<int> background { 420, 300 };

    class EntryBoxes : public EditorFixture
    {
    protected:
        // Each test starts with Mid at +3 dB, so the Mid box reads "+3.00 " rather than the unity
        // text, and a commit of an unchanged level can be told apart from no commit.
        void SetUp() override
        {
            EditorFixture::SetUp();
            processor.getMidParameter().setValueNotifyingHost ((float) DecibelsToValue (3.0));
            // The tick lets the editor show the new level before the test looks; clearing the
            // recorded host changes afterwards makes each test count only the changes its own
            // input causes.
            tick();
            host.changes.clear();
        }

        // The pause comes first so that two clickInto calls in a row count as separate clicks,
        // never as one double-click.
        void clickInto (juce::Point<int> p)
        {
            pauseBetweenClicks();
            clickAt (p);
        }
    };
}

TEST_F (EntryBoxes, clickSelectsTheLevelAndReturnCommitsTheTypedOne)
{
    // The shown text ends in a padding space; entering edit mode drops it, selects all five
    // characters and sets the indent to 4.
    ASSERT_EQ (editor().midTextBox.getText(), "+3.00 ");

    clickInto (midBox);
    auto& box = editor().midTextBox;
    EXPECT_TRUE (box.isCaretVisible()) << "edit mode";
    EXPECT_TRUE (box.hasFocus);
    EXPECT_EQ (box.getText(), "+3.00");
    EXPECT_EQ (box.getLeftIndent(), 4);
    EXPECT_EQ (box.getHighlightedRegion(), juce::Range<int> (0, 5));
    EXPECT_EQ (editor().lastMidText, "+3.00");
    EXPECT_EQ (editor().lastMidDb, 3.0f);

    // With the whole text selected, typing replaces it, so the box then holds "-6" alone.
    type ("-6");
    pressKey (juce::KeyPress::returnKey);

    // The parameter keeps the float the host was sent, so the expected value goes through the same
    // double-to-float cast.
    EXPECT_DOUBLE_EQ (midValue(), (double) (float) DecibelsToValue (-6.0)) << "the host's float is stored";
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].index, 0);
    EXPECT_EQ (host.changes[0].value, (float) DecibelsToValue (-6.0));
    EXPECT_EQ (box.getText(), "-6.00 ");
    // Back in display form: the trailing space returns and the indent is 9 for "-6.00 ", against 4
    // while editing.
    EXPECT_EQ (box.getLeftIndent(), 9);
    EXPECT_FALSE (box.isCaretVisible());
    EXPECT_FALSE (box.hasKeyboardFocus (false)) << "the focus moves on";
    EXPECT_TRUE (editor().sideFader.hasKeyboardFocus (false)) << "to the next control in the Tab order";
}

TEST_F (EntryBoxes, committedTextIsShownInNormalFormThenAsTheLevel)
{
    struct Case
    {
        const char* typed;
        const char* shownAtOnce;
        const char* shownAfterATick;
        double decibels;
    };

    // Each row gives what is typed, the text right after Return, the text after one more tick, and
    // the level that ends up stored. Out-of-range input is clamped (20 to +12, -95 to -80, shown
    // as "-inf."), and text that does not parse ("--5", "1.2.3", ".") keeps +3 dB.
    const Case cases[] = {
        { "5", "+5.00 ", "+5.00 ", 5.0 },
        { "5.", "5.00  ", "+5.00 ", 5.0 },
        { "12", "12.00 ", "+12.00", 12.0 },
        { "20", "+12.00", "+12.00", 12.0 },
        { "-95", "-inf.   ", "-inf.   ", -80.0 },
        { "-0", "0.00  ", "0.00  ", 0.0 },
        { "--5", "+3.00 ", "+3.00 ", 3.0 },
        { "1.2.3", "+3.00 ", "+3.00 ", 3.0 },
        { ".", "+3.00 ", "+3.00 ", 3.0 },
    };

    for (const auto& c : cases)
    {
        // Restored each round because the previous case moved the level.
        processor.getMidParameter().setValueNotifyingHost ((float) DecibelsToValue (3.0));
        tick();
        host.changes.clear();

        clickInto (midBox);
        type (c.typed);
        pressKey (juce::KeyPress::returnKey);

        EXPECT_EQ (editor().midTextBox.getText(), c.shownAtOnce) << c.typed;
        EXPECT_DOUBLE_EQ (midValue(), (double) (float) DecibelsToValue (c.decibels)) << c.typed;
        ASSERT_EQ (host.changes.size(), 1u) << "every commit reaches the host, also an unchanged one: " << c.typed;
        tick();
        EXPECT_EQ (editor().midTextBox.getText(), c.shownAfterATick) << c.typed;
    }
}

TEST_F (EntryBoxes, returnOnAnUnchangedBoxSendsTheLevelAgain)
{
    clickInto (midBox);
    pressKey (juce::KeyPress::returnKey);
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].value, (float) DecibelsToValue (3.0));
}

// Only digits, '.' and '-' get through, and the box takes at most six characters: from "1a2
// b3,.4-+5678" the letters, spaces, comma and '+' are dropped, leaving "123.4-", after which
// "5678" is refused.
TEST_F (EntryBoxes, inputFilterRefusesOtherCharactersAndASeventh)
{
    clickInto (sideBox);
    type ("1a2 b3,.4-+5678");
    EXPECT_EQ (editor().sideTextBox.getText(), "123.4-");
}

TEST_F (EntryBoxes, escapeRestoresTheTextAndLeavesTheLevel)
{
    clickInto (midBox);
    type ("-20");
    pressKey (juce::KeyPress::escapeKey);

    // Escape restores the display text at once and sends nothing to the host; the edit itself ends
    // only on the next tick, as the lines below check.
    EXPECT_EQ (editor().midTextBox.getText(), "+3.00 ");
    EXPECT_TRUE (host.changes.empty());
    EXPECT_FALSE (editor().midTextBox.hasFocus);
    EXPECT_TRUE (editor().midTextBox.isCaretVisible()) << "the next tick ends the edit";

    tick();
    EXPECT_FALSE (editor().midTextBox.isCaretVisible());
    tick();
    EXPECT_EQ (editor().midTextBox.getText(), "+3.00 ");
    EXPECT_DOUBLE_EQ (midValue(), (double) (float) DecibelsToValue (3.0));
}

TEST_F (EntryBoxes, clickOnTheOtherBoxCommitsAndSwitches)
{
    clickInto (midBox);
    type ("-6");
    clickInto (sideBox);

    // The click on the Side box commits the Mid edit before Side takes the focus, and the Mid box
    // is left with no selection and its caret at 0.
    EXPECT_DOUBLE_EQ (midValue(), (double) (float) DecibelsToValue (-6.0));
    EXPECT_FALSE (editor().midTextBox.isCaretVisible());
    EXPECT_EQ (editor().midTextBox.getHighlightedRegion(), juce::Range<int> (0, 0));
    EXPECT_EQ (editor().midTextBox.getCaretPosition(), 0);
    EXPECT_TRUE (editor().sideTextBox.isCaretVisible());
    EXPECT_TRUE (editor().sideTextBox.hasKeyboardFocus (false));
}

TEST_F (EntryBoxes, clickInTheBoxBeingEditedChangesNothingElse)
{
    clickInto (midBox);
    type ("1");
    // A second click in the box already being edited neither commits nor moves the focus.
    clickInto (midBox);
    EXPECT_TRUE (editor().midTextBox.isCaretVisible());
    EXPECT_TRUE (host.changes.empty());
    EXPECT_FALSE (editor().sideTextBox.isCaretVisible());
}

TEST_F (EntryBoxes, clickElsewhereCommits)
{
    // The surface, a meter and the version label all reach the editor.
    for (const auto& p : { background, juce::Point<int> (402, 120), juce::Point<int> (310, 25) })
    {
        clickInto (sideBox);
        type ("-12");
        // Side is edited to -12 before each point is clicked, and every point must commit it.
        clickInto (p);

        EXPECT_DOUBLE_EQ (sideValue(), (double) (float) DecibelsToValue (-12.0)) << p.toString();
        EXPECT_FALSE (editor().sideTextBox.isCaretVisible()) << p.toString();

        // Back to unity, so that the next point starts from the same level.
        processor.getSideParameter().setValueNotifyingHost ((float) tervane::unityValue);
        tick();
    }
}

TEST_F (EntryBoxes, losingTheFocusOtherwiseDiscardsTheEdit)
{
    clickInto (midBox);
    type ("-30");
    // Tab takes the focus away without a commit, unlike Return in the first test, which commits
    // and then moves the focus on.
    pressKey (juce::KeyPress::tabKey);
    ASSERT_FALSE (editor().midTextBox.hasFocus);

    tick();
    EXPECT_FALSE (editor().midTextBox.isCaretVisible());
    EXPECT_EQ (editor().midTextBox.getText(), "-30") << "the text stays for this tick";
    tick();
    EXPECT_EQ (editor().midTextBox.getText(), "+3.00 ");
    EXPECT_TRUE (host.changes.empty());
}

TEST_F (EntryBoxes, typedTextStaysWhileTheLevelIsAutomated)
{
    clickInto (midBox);
    type ("-1");
    // Both levels change by automation while the Mid box is being edited.
    processor.getMidParameter().setValueNotifyingHost ((float) DecibelsToValue (-10.0));
    processor.getSideParameter().setValueNotifyingHost ((float) DecibelsToValue (6.0));
    tick();

    EXPECT_EQ (editor().midTextBox.getText(), "-1");
    // -10 dB lands on position 960/2241 of the fader.
    EXPECT_DOUBLE_EQ (editor().midFader.getValue(), 960.0 / 2241.0) << "the fader follows the automation";
    EXPECT_EQ (editor().sideTextBox.getText(), "+6.00 ") << "the other box keeps following";
}
