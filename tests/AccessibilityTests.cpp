// SPDX-License-Identifier: GPL-3.0-or-later
// The editor without a mouse: the tree a screen reader walks, the values it reads and sets, the
// keys, the Tab order, and the host gestures around every edit.
#include "EditorFixture.h"

#include "TervaneVersion.h"
#include "editor/FaderLaw.h"
#include "processor/WallClock.h"

#include <iostream>

namespace
{
    using tervane::testing::EditorFixture;
    using tervane::testing::EditorInWindow;

    /** One element of the tree, as a screen reader reports it. */
    struct Element
    {
        // The role as the handler reports it, compared as part of equality.
        juce::AccessibilityRole role;
        juce::String name, value;
        // readOnly is true where the element has neither a value nor a text interface.
        bool readOnly, takesKeyboardFocus;

        bool operator== (const Element& o) const
        {
            return role == o.role && name == o.name && value == o.value && readOnly == o.readOnly
                && takesKeyboardFocus == o.takesKeyboardFocus;
        }
    };

    // Lets the test framework print an Element, so a failed comparison shows both trees readably.
    std::ostream& operator<< (std::ostream& s, const Element& e)
    {
        return s << "{ role " << (int) e.role << ", \"" << e.name << "\", \"" << e.value << "\", "
                 << (e.readOnly ? "read-only" : "settable") << ", " << (e.takesKeyboardFocus ? "Tab stop" : "no Tab stop") << " }";
    }

    constexpr auto slider = juce::AccessibilityRole::slider;
    constexpr auto editableText = juce::AccessibilityRole::editableText;

    /** The editor's children in the order a screen reader walks them. */
    std::vector<Element> walk (JuceDemoPluginAudioProcessorEditor& editor)
    {
        std::vector<Element> elements;
        auto* root = editor.getAccessibilityHandler();

        if (root == nullptr)
            return elements;

        for (auto* child : root->getChildren())
        {
            // Starts read-only with an empty value; only a value or a text interface below changes
            // that.
            Element e { child->getRole(), child->getTitle(), {}, true, child->getComponent().getWantsKeyboardFocus() };

            // Sliders and displays have a value; a text field has its text.
            if (auto* value = child->getValueInterface())
            {
                e.value = value->getCurrentValueAsString();
                e.readOnly = value->isReadOnly();
            }
            else if (auto* text = child->getTextInterface())
            {
                // trimEnd drops the text box's trailing padding: "0.00  " reads as "0.00".
                e.value = text->getText ({ 0, text->getTotalNumCharacters() }).trimEnd();
                e.readOnly = text->isReadOnly();
            }

            elements.push_back (e);
        }

        return elements;
    }

    // The nine children in walking order: two fader-and-box pairs, the pattern display, two meters
    // and two labels. The seven arguments fill in the values that depend on the case.
    std::vector<Element> expectedTree (const char* mid, const char* side, const char* midBox, const char* sideBox,
                                       const char* pattern, const char* left, const char* right)
    {
        using R = juce::AccessibilityRole;
        // The version label's title and value are both the version text.
        const auto version = "Ver." + juce::String (tervane::versionString);
        const auto notice = juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 ORVA. All rights reserved."));

        return {
            { slider, "Mid level", mid, false, true },
            { editableText, "Mid level in dB", midBox, false, true },
            { slider, "Side level", side, false, true },
            { editableText, "Side level in dB", sideBox, false, true },
            { R::image, "Pick-up pattern", pattern, true, false },
            { R::progressBar, "Left output level", left, true, false },
            { R::progressBar, "Right output level", right, true, false },
            { R::label, version, version, true, false },
            { R::label, notice, notice, true, false },
        };
    }

    struct TreeCase
    {
        double midDb, sideDb;
        float peakL, peakR;
        std::vector<Element> tree;
    };

    // Each case sets Mid and Side in dB and the two output peaks, and gives the texts a screen
    // reader must then hear. For example, Side at -80 dB, the bottom of the scale, reads "-inf dB"
    // on the fader, "-inf." in its box and "Mono" as the pattern.
    const TreeCase treeCases[] = {
        { 0.0, 0.0, 0.0f, 0.0f, expectedTree ("0.0 dB", "0.0 dB", "0.00", "0.00", "120 deg.", "below -48 dBFS", "below -48 dBFS") },
        { 0.0, -6.0, 0.26f, 1.0f, expectedTree ("0.0 dB", "-6.0 dB", "0.00", "-6.00", "90 deg.", "-12 dBFS", "0 dBFS, clipping") },
        { 0.0, -80.0, 0.7f, 0.004f, expectedTree ("0.0 dB", "-inf dB", "0.00", "-inf.", "Mono", "-6 dBFS", "-48 dBFS") },
        { 3.5, -6.0, 0.1f, 0.1f, expectedTree ("+3.5 dB", "-6.0 dB", "+3.50", "-6.00", "Mid +3.5 dB, Side -6.0 dB", "-21 dBFS", "-21 dBFS") },
    };

    /** The editor at the levels and peaks of a case, caught up with them. */
    void showCase (EditorInWindow& e, const TreeCase& c)
    {
        // The levels go in as normalised values, and the block time is stamped as now. A tick then
        // lets the editor pick everything up.
        e.processor.parameters.midValue = DecibelsToValue (c.midDb);
        e.processor.parameters.sideValue = DecibelsToValue (c.sideDb);
        e.processor.outputPeakL = c.peakL;
        e.processor.outputPeakR = c.peakR;
        e.processor.lastBlockTimeMs = tervane::wallClockMilliseconds();
        e.tick();
    }

    // A point over the pattern display, where a hover brings the handles out; the test asserts
    // this before walking again.
    constexpr juce::Point<int> overThePattern { 60, 100 };

    //==============================================================================
    using Accessibility = EditorFixture;

    juce::AccessibilityValueInterface& faderValue (juce::Slider& fader)
    {
        // Dereferences without a check, so it assumes every fader has a handler with a value
        // interface.
        return *fader.getAccessibilityHandler()->getValueInterface();
    }

    double levelDb (double value)
    {
        return ValueToDecibels (value);
    }

    /** What the host hears of one edit of a level. */
    std::vector<std::string> oneEdit (int index)
    {
        // Begin, change, end for one parameter, in that order. In these tests Mid edits arrive
        // under index 0 and Side edits under 1.
        const auto i = std::to_string (index);
        return { "begin " + i, "change " + i, "end " + i };
    }
}

TEST (AccessibilityTree, readsAsAScreenReaderWalksItBeforeDuringAndAfterAHoverAtEveryScale)
{
    // Each scale and case gets a fresh window, so no earlier hover or focus carries over.
    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto& c : treeCases)
        {
            EditorInWindow e (scale);
            e.openEditor();
            showCase (e, c);
            EXPECT_EQ (walk (e.editor()), c.tree) << "scale " << scale << ", before a hover";

            // Hovering brings out the handles, which must leave the tree unchanged: they are
            // pictures of the faders and have no handlers.
            e.moveTo (overThePattern);
            ASSERT_TRUE (e.editor().midGraphicalSlider.isShowing()) << "the handles are out";
            EXPECT_EQ (walk (e.editor()), c.tree) << "scale " << scale << ", during a hover";

            e.moveTo ({ 440, 300 });
            EXPECT_EQ (walk (e.editor()), c.tree) << "scale " << scale << ", after a hover";

            // Reopening builds a new editor; showCase runs again so that it starts from the same
            // levels.
            e.closeEditor();
            e.openEditor();
            showCase (e, c);
            EXPECT_EQ (walk (e.editor()), c.tree) << "scale " << scale << ", reopened";
        }
    }

    EditorInWindow e;
    e.openEditor();
    auto* root = e.editor().getAccessibilityHandler();
    ASSERT_NE (root, nullptr);
    // The editor's own handler is a group whose children are the nine elements checked above.
    EXPECT_EQ (root->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (root->getTitle(), "ORVA Tervane 64bit");

    // The caps and the handles are pictures of the faders, not elements of their own.
    for (juce::Component* decoration : std::initializer_list<juce::Component*> { &e.editor().midKnob, &e.editor().sideKnob,
                                                                                 &e.editor().midGraphicalSlider })
        EXPECT_EQ (decoration->getAccessibilityHandler(), nullptr);
}

TEST_F (Accessibility, aScreenReaderSetsAFaderAsTextOrAsANumberInOneGesture)
{
    struct Change
    {
        const char* text;   // set as text; nullptr to set the number instead
        double number;
        double expectedDb;
    };

    // Applied in order, each from the level the previous one left. "junk" expects -80 only because
    // "-inf" just set it, and "-inf" itself maps to the bottom of the scale, -80.
    const Change changes[] = {
        { "-6", 0.0, -6.0 },
        { "-6 dB", 0.0, -6.0 },
        { "+3.5", 0.0, 3.5 },
        { "-inf", 0.0, -80.0 },
        { "junk", 0.0, -80.0 },   // no level: nothing changes
        { nullptr, -12.5, -12.5 },
        { nullptr, 40.0, 12.0 },  // clamped to the scale
        { "0", 0.0, 0.0 },
    };

    auto& value = faderValue (editor().sideFader);
    EXPECT_FALSE (value.isReadOnly());
    // The value interface works in dB over the fader's scale, -80 to +12, not in the normalised
    // value.
    EXPECT_EQ (value.getRange().getMinimumValue(), -80.0);
    EXPECT_EQ (value.getRange().getMaximumValue(), 12.0);

    for (const auto& c : changes)
    {
        const auto before = sideValue();
        host.clear();

        if (c.text != nullptr)
            value.setValueAsString (c.text);
        else
            value.setValue (c.number);

        // Checks both the stored parameter and the value a screen reader reads back, to 1e-4 dB.
        EXPECT_NEAR (levelDb (sideValue()), c.expectedDb, 1.0e-4) << (c.text != nullptr ? c.text : "a number");
        EXPECT_NEAR (value.getCurrentValue(), c.expectedDb, 1.0e-4);

        // Host events are expected only when the stored value actually changes. "-6 dB" after "-6"
        // and "junk" after "-inf" must send nothing.
        const auto expectedEvents = sideValue() != before ? oneEdit (1) : std::vector<std::string> {};
        EXPECT_EQ (host.events, expectedEvents) << (c.text != nullptr ? c.text : "a number");
    }

    // Compared exactly: no change to Side may touch Mid.
    EXPECT_DOUBLE_EQ (midValue(), tervane::unityValue) << "the other level stays";
}

TEST_F (Accessibility, tabGoesRoundTheFourControlsAndABoxReachedByTabTakesTyping)
{
    auto& e = editor();
    focusWindow();
    ASSERT_TRUE (e.hasKeyboardFocus (false));

    // Five Tabs from the focused editor: the four controls, then back round to the Mid fader.
    const std::vector<juce::Component*> forwards { &e.midFader, &e.midTextBox, &e.sideFader, &e.sideTextBox, &e.midFader };

    for (auto* expected : forwards)
    {
        EXPECT_TRUE (sendKey (juce::KeyPress::tabKey));
        EXPECT_TRUE (expected->hasKeyboardFocus (false)) << "Tab to " << expected->getTitle();
    }

    // Shift+Tab from the Mid fader wraps round to the Side box and walks the order backwards.
    const std::vector<juce::Component*> backwards { &e.sideTextBox, &e.sideFader, &e.midTextBox, &e.midFader };

    for (auto* expected : backwards)
    {
        EXPECT_TRUE (sendKey (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
        EXPECT_TRUE (expected->hasKeyboardFocus (false)) << "Shift+Tab to " << expected->getTitle();
    }

    // The Mid box, reached by Tab: in edit mode with its level selected, so typing replaces it.
    sendKey (juce::KeyPress::tabKey);
    ASSERT_TRUE (e.midTextBox.hasKeyboardFocus (false));
    EXPECT_TRUE (e.midTextBox.isCaretVisible());
    // The selection covers the four characters of "0.00" but not the padding behind them, so typed
    // text replaces the number alone.
    EXPECT_EQ (e.midTextBox.getHighlightedRegion(), juce::Range<int> (0, 4));

    type ("-6");

    // Five ticks of the refresh timer, which must not overwrite text still being typed.
    for (int i = 0; i < 5; ++i)
        tick();

    EXPECT_EQ (e.midTextBox.getText(), "-6") << "the refresh timer leaves typing alone";
    host.clear();
    // host.clear() comes just before Return, so the single begin/change/end checked next is the
    // commit alone.
    pressKey (juce::KeyPress::returnKey);

    EXPECT_NEAR (levelDb (midValue()), -6.0, 1.0e-4);
    EXPECT_EQ (host.events, oneEdit (0));
    // Return commits and moves on in Tab order, from the Mid box to the Side fader.
    EXPECT_TRUE (e.sideFader.hasKeyboardFocus (false)) << "Return commits and moves on";

    // Escape in a box reached by Tab puts the level back and changes nothing.
    sendKey (juce::KeyPress::tabKey);
    type ("5");
    host.clear();
    pressKey (juce::KeyPress::escapeKey);
    tick();
    EXPECT_DOUBLE_EQ (sideValue(), tervane::unityValue);
    EXPECT_TRUE (host.events.empty());
    // The box shows the level again with its trailing padding; walk() trims that same padding
    // away.
    EXPECT_EQ (e.sideTextBox.getText(), "0.00  ");
}

TEST_F (Accessibility, faderKeysMoveTheLevelAndLeaveOtherKeysToTheHost)
{
    using K = juce::KeyPress;
    const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier);

    struct KeyCase
    {
        int key;
        juce::ModifierKeys mods;
        double before, after;
    };

    // Arrows move by 1 dB and snap to whole decibels (-5.99 up gives -5.0), and with Shift by 0.1
    // dB (3.45 goes to 3.5 or 3.4). Home and End go to the ends of the scale, and Delete and
    // Backspace go to 0 dB. At the ends nothing moves: up from 12 stays 12, and up from 11.5 stops
    // at 12.
    const KeyCase cases[] = {
        { K::upKey, none, 0.0, 1.0 },          { K::rightKey, none, 0.0, 1.0 },
        { K::downKey, none, 0.0, -1.0 },       { K::leftKey, none, 0.0, -1.0 },
        { K::upKey, none, -5.99, -5.0 },       { K::downKey, none, -5.0, -6.0 },
        { K::upKey, shift, 0.0, 0.1 },         { K::downKey, shift, -6.0, -6.1 },
        { K::rightKey, shift, 3.45, 3.5 },     { K::leftKey, shift, 3.45, 3.4 },
        { K::pageUpKey, none, 0.0, 6.0 },      { K::pageUpKey, none, 1.0, 6.0 },
        { K::pageDownKey, none, 0.0, -5.0 },   { K::pageDownKey, none, -40.0, -80.0 },
        { K::pageUpKey, none, -80.0, -40.0 },  { K::pageUpKey, none, 12.0, 12.0 },
        { K::homeKey, none, -10.0, 12.0 },     { K::endKey, none, -10.0, -80.0 },
        { K::deleteKey, none, -10.0, 0.0 },    { K::backspaceKey, none, 5.0, 0.0 },
        { K::upKey, none, 12.0, 12.0 },        { K::downKey, none, -80.0, -80.0 },
        { K::upKey, none, 11.5, 12.0 },
    };

    focusWindow();
    sendKey (K::tabKey);
    ASSERT_TRUE (editor().midFader.hasKeyboardFocus (false));

    for (const auto& c : cases)
    {
        // Setting the level notifies the host too. The tick lets the fader catch up before
        // host.clear(), so only the key's own events are counted.
        processor.getMidParameter().setValueNotifyingHost ((float) DecibelsToValue (c.before));
        tick();
        host.clear();
        const auto name = K (c.key, c.mods, 0).getTextDescription();

        EXPECT_TRUE (sendKey (c.key, c.mods)) << name;
        EXPECT_NEAR (levelDb (midValue()), c.after, 1.0e-4) << name << " from " << c.before << " dB";

        // A move under 1e-3 dB counts as none, so a key at the end of the scale must send no
        // gesture at all.
        const auto moved = std::abs (c.after - c.before) > 1.0e-3;
        const auto expectedEvents = moved ? oneEdit (0) : std::vector<std::string> {};
        EXPECT_EQ (host.events, expectedEvents) << name << " from " << c.before << " dB";
    }

    // Keys the faders do not take, also Ctrl, Alt and Command with theirs, stay with the host.
    const KeyCase hostKeys[] = {
        { 'a', none, 0.0, 0.0 },
        { K::spaceKey, none, 0.0, 0.0 },
        { K::returnKey, none, 0.0, 0.0 },
        { K::escapeKey, none, 0.0, 0.0 },
        { K::F5Key, none, 0.0, 0.0 },
        { K::upKey, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0.0, 0.0 },
        { K::leftKey, juce::ModifierKeys (juce::ModifierKeys::altModifier), 0.0, 0.0 },
        { K::homeKey, juce::ModifierKeys (juce::ModifierKeys::commandModifier), 0.0, 0.0 },
    };

    for (const auto& c : hostKeys)
    {
        processor.getMidParameter().setValueNotifyingHost ((float) DecibelsToValue (c.before));
        tick();
        const auto name = K (c.key, c.mods, 0).getTextDescription();
        // sendKey's false means no control took the key, so the host gets it; the level must stay
        // where it was.
        EXPECT_FALSE (sendKey (c.key, c.mods)) << name << " is the host's";
        EXPECT_NEAR (levelDb (midValue()), c.after, 1.0e-4) << name;
    }

    // On the editor itself, with no control focused, every key but Tab is the host's too.
    editor().grabKeyboardFocus();
    EXPECT_FALSE (sendKey (K::upKey));
    EXPECT_FALSE (sendKey (K::deleteKey));
}

TEST_F (Accessibility, everyMouseAndKeyboardEditReachesTheHostInsideOneGesture)
{
    using namespace tervane::geometry;

    /** How many begin/end pairs the events hold, with every change inside one; -1 if a change
        came outside a gesture or the pairs do not match. */
    const auto gesturesIn = [] (const std::vector<std::string>& events)
    {
        // open counts begins not yet ended; a pair is counted only when the outermost end closes.
        // For example, begin, begin, change, end, end is one gesture.
        int open = 0, pairs = 0;

        for (const auto& event : events)
        {
            if (event.rfind ("begin", 0) == 0)
                ++open;
            else if (event.rfind ("end", 0) == 0 && open-- == 1)
                ++pairs;
            else if (event.rfind ("change", 0) == 0 && open == 0)
                return -1;
        }

        // Any begin left open makes the result -1.
        return open == 0 ? pairs : -1;
    };

    const auto midCap = [] (double dB)
    {
        // The point on the Mid cap for a level: one pixel right of the slot, and down from the
        // fader's top by the inset, the unused part of the travel and 5 more pixels.
        return juce::Point<int> (midFaderSlotX + 1, midFaderBounds.getY() + faderThumbInset
                                                        + juce::roundToInt ((1.0 - DecibelToFaderPosition (dB)) * faderThumbTravel) + 5);
    };

    // A fader drag over many steps.
    host.clear();
    moveTo (midCap (0.0));
    pressAt (midCap (0.0));

    // Twelve moves of 5 px each, 60 px in all, expected to send several changes but a single
    // gesture.
    for (int dy = 5; dy <= 60; dy += 5)
        dragTo (midCap (0.0).translated (0, dy));

    releaseAt (midCap (0.0).translated (0, 60));
    pump (100);
    EXPECT_GT (host.changes.size(), 2u);
    EXPECT_EQ (gesturesIn (host.events), 1) << "a drag is one gesture";

    // A drag of the Side handle of the pattern display, whose linked sliders catch up afterwards.
    pauseBetweenClicks();
    host.clear();
    const auto handle = plusSideHandleBounds.getCentre();
    moveTo (handle);
    pressAt (handle);
    dragTo (handle.translated (-20, 0));
    dragTo (handle.translated (-40, 0));
    releaseAt (handle.translated (-40, 0));
    // A longer pump lets the linked sliders catch up, so their changes are counted inside the
    // gesture as well.
    pump (200);
    EXPECT_GT (host.changes.size(), 0u);
    EXPECT_EQ (gesturesIn (host.events), 1) << "a handle drag is one gesture";

    // A double-click on a cap: two presses, then the reset to 0 dB as an edit of its own.
    pauseBetweenClicks();
    moveTo ({ 440, 300 });
    tick();
    host.clear();
    // Found from the current Mid level, so both clicks land on the cap wherever the earlier drag
    // left it.
    const auto cap = midCap (levelDb (midValue()));
    clickAt (cap);
    clickAt (cap);
    pump (100);
    // Compared after a round trip through float, as the reset to unity arrives.
    EXPECT_DOUBLE_EQ (midValue(), (double) (float) tervane::unityValue);
    ASSERT_FALSE (host.events.empty());
    EXPECT_GE (gesturesIn (host.events), 1);
    // The reset must be the last thing the host hears, and it must close a gesture.
    EXPECT_EQ (host.events.back(), "end 0") << "the reset ends inside a gesture";

    // A typed level, and a key on a fader.
    pauseBetweenClicks();
    clickAt (midTextBoxBounds.getCentre());
    host.clear();
    type ("-3");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (host.events, oneEdit (0));

    editor().midFader.grabKeyboardFocus();
    host.clear();
    sendKey (juce::KeyPress::upKey);
    EXPECT_EQ (host.events, oneEdit (0));
}

// The ring marks keyboard focus only, so each of the four Tab stops has its own fixed rectangle.
TEST_F (Accessibility, focusRingShowsOnlyAfterTabAndNeverAfterAClick)
{
    using namespace tervane::geometry;
    auto& e = editor();
    focusWindow();
    EXPECT_TRUE (e.focusRingBounds().isEmpty()) << "nothing focused, no ring";

    const std::pair<juce::Component*, juce::Rectangle<int>> rings[] = {
        { &e.midFader, midFaderFocusRing }, { &e.midTextBox, midTextBoxFocusRing },
        { &e.sideFader, sideFaderFocusRing }, { &e.sideTextBox, sideTextBoxFocusRing },
    };

    for (const auto& [control, ring] : rings)
    {
        sendKey (juce::KeyPress::tabKey);
        EXPECT_TRUE (control->hasKeyboardFocus (false));
        EXPECT_EQ (e.focusRingBounds(), ring) << control->getTitle();
    }

    // A click on a fader cap leaves the arrow keys with the host: the editor, not the fader, takes
    // the focus, and no ring shows.
    clickAt ({ midFaderSlotX + 1, 120 });
    EXPECT_FALSE (e.midFader.hasKeyboardFocus (false));
    EXPECT_TRUE (e.focusRingBounds().isEmpty());

    // A box clicked into, typed in and left with Return moves the focus on without marking it.
    pauseBetweenClicks();
    clickAt (sideTextBoxBounds.getCentre());
    type ("-6");
    pressKey (juce::KeyPress::returnKey);
    // Return moves on from the Side box, which wraps round to the Mid fader, yet no ring shows
    // because the box was reached by a click.
    EXPECT_TRUE (e.midFader.hasKeyboardFocus (false));
    EXPECT_TRUE (e.focusRingBounds().isEmpty());
}

namespace
{
    /** WCAG's relative luminance of a colour, 0 (black) to 1 (white). */
    double luminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v)
        {
            const auto s = v / 255.0;
            // WCAG's linearisation of an sRGB channel: a straight line below 0.03928, a 2.4 power
            // curve above.
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    double contrast (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        // WCAG's contrast ratio, from 1:1 for equal colours to 21:1 for black on white.
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        // For an even count this takes the upper middle: {1, 2, 3, 4} gives 3. Empty gives 0.
        return values.empty() ? 0.0 : values[values.size() / 2];
    }
}

TEST_F (Accessibility, focusRingIsSharpAndStandsOutAtOneAndTwoTimesTheSize)
{
    using namespace tervane::geometry;
    const juce::File pictures (TERVANE_TEST_PICTURES);
    const auto written = juce::File::getCurrentWorkingDirectory().getChildFile ("focus-pictures");
    // Pictures that differ are written here for inspection; the test does not replace the golden
    // ones.
    written.createDirectory();
    focusWindow();
    tick();

    const std::pair<const char*, juce::Rectangle<int>> rings[] = {
        { "mid-fader", midFaderFocusRing }, { "mid-box", midTextBoxFocusRing },
        { "side-fader", sideFaderFocusRing }, { "side-box", sideTextBoxFocusRing },
    };

    for (const auto& [name, ring] : rings)
    {
        // The box left behind drops out of edit mode over two ticks.
        sendKey (juce::KeyPress::tabKey);
        // Two ticks let the box just left drop out of edit mode before the picture is taken.
        tick();
        tick();

        for (const auto factor : { 1, 2 })
        {
            const auto file = juce::String ("focus-") + name + (factor == 1 ? "" : "@2x") + ".png";
            const auto picture = editor().createComponentSnapshot (editor().getLocalBounds(), true, (float) factor);

            // The golden picture, drawn with the editor's own typeface and artwork only.
            const auto golden = juce::ImageFileFormat::loadFrom (pictures.getChildFile (file));
            const auto differing = tervane::testing::differingPixels (picture, golden, 0);

            // A box's caret blinks on its own timer: its pixels may differ, nothing else may.
            const auto caretPixels = ring == midTextBoxFocusRing || ring == sideTextBoxFocusRing ? 20 * factor * factor : 0;

            if (differing != 0)
            {
                juce::FileOutputStream out (written.getChildFile (file));
                // Rewinding and truncating replace any picture left by an earlier run rather than
                // appending to it.
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (picture, out);
            }

            // A negative count fails as well.
            EXPECT_TRUE (0 <= differing && differing <= caretPixels) << differing << " pixels of " << file << " differ from tests/pictures; if the look changed on purpose, the new picture is in "
                                     << written.getFullPathName();

            // Every ring pixel is the ring's colour, at least 2 physical pixels deep, with a sharp
            // edge: the pixels just outside and just inside it are something else.
            const auto outer = ring * factor;
            const auto depth = 2 * factor;
            // The ring colour is sampled on its left edge at mid-height, and every other ring
            // pixel is held to it.
            const auto ringColour = picture.getPixelAt (outer.getX(), outer.getCentreY());
            std::vector<double> besideOutside, besideInside;

            // Rows within one depth of the top and bottom are skipped, to keep clear of the
            // corners.
            for (int y = outer.getY() + depth; y < outer.getBottom() - depth; ++y)
            {
                for (int d = 0; d < depth; ++d)
                {
                    EXPECT_EQ (picture.getPixelAt (outer.getX() + d, y), ringColour) << file << " left edge, row " << y;
                    EXPECT_EQ (picture.getPixelAt (outer.getRight() - 1 - d, y), ringColour) << file << " right edge, row " << y;
                }

                // Each row gives the contrast with the pixel just outside each side and with the
                // first pixel inside the ring's depth.
                besideOutside.push_back (contrast (ringColour, picture.getPixelAt (outer.getX() - 1, y)));
                besideOutside.push_back (contrast (ringColour, picture.getPixelAt (outer.getRight(), y)));
                besideInside.push_back (contrast (ringColour, picture.getPixelAt (outer.getX() + depth, y)));
                besideInside.push_back (contrast (ringColour, picture.getPixelAt (outer.getRight() - 1 - depth, y)));
            }

            // Medians, so that a few odd pixels, such as a caret or text beside the ring, cannot
            // decide the result.
            const auto outside = median (besideOutside), inside = median (besideInside);
            std::cout << file << ": contrast with the panel outside " << outside << ":1, inside " << inside << ":1\n";
            // 3:1 is WCAG's minimum contrast for non-text elements such as a focus indicator.
            EXPECT_GE (outside, 3.0) << file;
            EXPECT_GE (inside, 3.0) << file;
        }
    }
}

TEST (FaderKeys, theEditorGuideListsEveryKeyAsTheFadersTakeIt)
{
    const auto guide = juce::File (TERVANE_EDITOR_GUIDE).loadFileAsString();
    ASSERT_TRUE (guide.isNotEmpty());

    // Each key must appear as a table row of the form "| key | effect |", with the name and effect
    // exactly as the fader defines them.
    for (const auto& key : VolumeSlider::keys())
        EXPECT_TRUE (guide.contains ("| " + juce::String (key.keyName) + " | " + key.effect + " |")) << key.keyName;
}
