// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "ScaledArtwork.h"
#include "processor/LevelText.h"

#include <optional>

// Hands the value to tervane::formatDecibels with two decimal places, a sign unless noSign is set,
// and "-inf." as the text for silence; out is replaced, not appended to.
void JuceDemoPluginAudioProcessorEditor::FormatTextFromDecibel (juce::String& out, float dB, bool positive, bool noSign)
{
    out = tervane::formatDecibels ((double) dB, 2, positive, ! noSign, "-inf.");
}

// Both the check and the reformat happen in text itself: on failure it gets lastText back and
// lastDb is returned, so a bad entry reverts to the last good level.
float JuceDemoPluginAudioProcessorEditor::CheckFaderTextFormat (juce::String& text, juce::String& lastText, float lastDb)
{
    const auto level = tervane::parseLevelText (text);

    if (! level.has_value())
    {
        text = lastText;
        return lastDb;
    }

    // The typed sign picks the display form: "5." stays unsigned, "-0" is the negative side. A
    // single character carries no sign of its own.
    const auto hasSign = text.length() >= 2 && (text[0] == '+' || text[0] == '-');
    // Example: "5" is one character, so noSign stays false and it comes back signed, like "+5.00";
    // "5." has two unsigned characters and stays unsigned.
    const auto noSign = text.length() >= 2 && ! hasSign;
    auto positive = ! (hasSign && text[0] == '-');

    // "+inf." is silence as much as "-inf." is.
    if (*level <= tervane::silenceDecibels)
        positive = false;

    // The parsed level is not clamped here; callers that write a parameter clamp it themselves.
    const auto dB = (float) *level;
    FormatTextFromDecibel (text, dB, positive, noSign);
    return dB;
}

//==============================================================================
TervaneTextEditor::TervaneTextEditor()
    : juce::TextEditor (juce::String(), 0)
{
}

TervaneTextEditor::~TervaneTextEditor() = default;

// The base class places the caret first. Only a box not already in edit mode (caret hidden) gets
// its whole text selected, so a click inside a box being typed in keeps the caret where it landed.
void TervaneTextEditor::mouseDown (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseDown (e);

    if (! isCaretVisible())
        selectForTyping();

    grabKeyboardFocus();
}

// The trim removes the padding that SetTextAndCentering appends. The 4 px indent then moves the
// text to the left while the user types.
void TervaneTextEditor::selectForTyping()
{
    // Entering edit mode: the first typed character replaces the whole level.
    setText (getText().trim(), false);
    setIndents (4, 1);
    setHighlightedRegion ({ 0, getText().length() });
}

void TervaneTextEditor::focusGained (juce::Component::FocusChangeType cause)
{
    // refreshLevelControls reads this flag to end edit mode in a box that has lost the focus.
    hasFocus = true;

    if (listener != nullptr)
    {
        auto text = getText();
        // The listener receives a copy of the box's text, so the box's own text is left as it is.
        // Only the stored last value is reformatted.
        listener->SetLastValue (this, text);
    }

    // Reached by Tab or by a screen reader, the box is ready for a level at once; a click enters
    // edit mode through the mouse handling instead.
    if (cause != juce::Component::focusChangedByMouseClick && ! isCaretVisible())
    {
        setCaretVisible (true);
        selectForTyping();
    }
}

void TervaneTextEditor::focusLost (juce::Component::FocusChangeType)
{
    // The caret is left as it is; the next timer tick hides it.
    hasFocus = false;
}

//==============================================================================
FaderMSTextBoxLookAndFeel::FaderMSTextBoxLookAndFeel (const juce::Image& image, const juce::Image& image2x)
    : backgroundImage (image),
      backgroundImage2x (image2x)
{
}

FaderMSTextBoxLookAndFeel::~FaderMSTextBoxLookAndFeel() = default;

void FaderMSTextBoxLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.fillAll (juce::Colours::black);
    tervane::drawArtwork (g, backgroundImage, backgroundImage2x, { width, height });
}

void FaderMSTextBoxLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::SetLastValue (TervaneTextEditor* box, juce::String& text)
{
    // Boxes are matched by address, and any other box is ignored.
    if (box == &midTextBox)
    {
        lastMidDb = CheckFaderTextFormat (text, lastMidText, lastMidDb);
        lastMidText = text;
    }
    else if (box == &sideTextBox)
    {
        lastSideDb = CheckFaderTextFormat (text, lastSideText, lastSideDb);
        lastSideText = text;
    }
}

// text gains the padding spaces, and the caller may go on to store the padded text. Lengths the
// branches below do not match keep the box's current indents and get no padding.
void JuceDemoPluginAudioProcessorEditor::SetTextAndCentering (juce::String& text, juce::TextEditor& box)
{
    // The text keeps the box's top-left justification; the indent and trailing spaces centre it.
    struct Centring
    {
        int leftIndent;
        int spaces;
    };

    const auto n = text.length();
    const auto hasMinus = text.containsChar ('-');
    std::optional<Centring> centring;

    // "-inf." is tested first because it also has five characters and a minus. Example: "-12.00"
    // has six characters and a minus, so the left indent is 6 with no spaces; "0.00" gets an
    // indent of 13 and two spaces.
    if (text == "-inf.")
        centring = Centring { 15, 3 };
    else if (n == 4)
        centring = Centring { 13, 2 };
    else if (n == 5)
        centring = Centring { hasMinus ? 9 : 7, 1 };
    else if (n == 6)
        centring = Centring { hasMinus ? 6 : 4, 0 };

    if (centring.has_value())
    {
        text << juce::String::repeatedString (" ", centring->spaces);

        if (box.getLeftIndent() != centring->leftIndent || box.getTopIndent() != 1)
            box.setIndents (centring->leftIndent, 1);
    }

    box.setText (text, false);
}

void JuceDemoPluginAudioProcessorEditor::ExcuseTextBoxChanged (juce::TextEditor& box)
{
    auto text = box.getText();
    // The box is identified by its x position. A box at neither fader's x is left alone.
    const auto isMid = box.getX() == midTextBox.getX();

    if (! isMid && box.getX() != sideTextBox.getX())
        return;

    auto& lastText = isMid ? lastMidText : lastSideText;
    auto& lastDb = isMid ? lastMidDb : lastSideDb;

    const auto dB = CheckFaderTextFormat (text, lastText, lastDb);
    SetTextAndCentering (text, box);
    lastText = text;

    // The stored last dB is the clamped level. The displayed text keeps what was typed until the
    // next tick redraws it from the parameter.
    const auto clamped = (float) tervane::clampToScale (dB);
    lastDb = clamped;

    // A commit tells the host even an unchanged level, as one edit.
    const auto index = isMid ? tervane::midParameterIndex : tervane::sideParameterIndex;
    const ScopedLevelGesture gesture (*this, index);
    applyUserLevel (index, DecibelsToValue ((double) clamped));
}

void JuceDemoPluginAudioProcessorEditor::EraseAllTextBoxCaret()
{
    // Only enabled boxes in edit mode are committed. Each caret is hidden before the commit, so
    // the box is back in display mode for the timer.
    for (auto* box : { &midTextBox, &sideTextBox })
    {
        if (box->isCaretVisible() && box->isEnabled())
        {
            box->setCaretVisible (false);
            ExcuseTextBoxChanged (*box);
        }
    }

    // Selections are cleared on both boxes, including boxes that were not committed.
    for (auto* box : { &midTextBox, &sideTextBox })
        box->setHighlightedRegion ({ 0, 0 });
}

// The carets are hidden without a commit, so the next tick writes each box's text over with the
// parameter's level.
void JuceDemoPluginAudioProcessorEditor::discardTyping()
{
    for (auto* box : { &midTextBox, &sideTextBox })
        if (box->isCaretVisible())
            box->setCaretVisible (false);
}

void JuceDemoPluginAudioProcessorEditor::releaseTextBoxFocus (TervaneTextEditor& box)
{
    // focusLost is called directly so that hasFocus is already false before the focus moves on to
    // the next sibling.
    box.focusLost (juce::Component::focusChangedDirectly);
    box.moveKeyboardFocusToSibling (true);
}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::textEditorTextChanged (juce::TextEditor&) {}

void JuceDemoPluginAudioProcessorEditor::textEditorReturnKeyPressed (juce::TextEditor& box)
{
    // Both boxes leave edit mode before the commit, so the box that was not pressed drops its
    // typing without a commit.
    midTextBox.setCaretVisible (false);
    sideTextBox.setCaretVisible (false);
    midTextBox.setHighlightedRegion ({ 0, 0 });
    sideTextBox.setHighlightedRegion ({ 0, 0 });

    ExcuseTextBoxChanged (box);

    if (auto* entryBox = dynamic_cast<TervaneTextEditor*> (&box))
        releaseTextBoxFocus (*entryBox);
}

void JuceDemoPluginAudioProcessorEditor::textEditorEscapeKeyPressed (juce::TextEditor& box)
{
    // The edit mode itself ends at the next tick, which sees that the box no longer has the focus.
    SetTextAndCentering (box.getX() == midTextBox.getX() ? lastMidText : lastSideText, box);

    if (auto* entryBox = dynamic_cast<TervaneTextEditor*> (&box))
        releaseTextBoxFocus (*entryBox);
}

void JuceDemoPluginAudioProcessorEditor::textEditorFocusLost (juce::TextEditor&) {}
