// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "EditorGeometry.h"
#include "FaderLaw.h"

#include <utility>

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::timerCallback()
{
    refreshLevelControls();
    UpdateLvMeters();
    vblankFallback.tick();
}

void JuceDemoPluginAudioProcessorEditor::refreshLevelControls()
{
    // Only reads the levels: every update below is made without notification, so nothing here can
    // write a parameter back.
    const auto midDb = ValueToDecibels (currentLevel (tervane::midParameterIndex));
    midFader.setValue (DecibelToFaderPosition (midDb), juce::dontSendNotification);

    const auto sideDb = ValueToDecibels (currentLevel (tervane::sideParameterIndex));
    const auto sidePosition = DecibelToFaderPosition (sideDb);
    sideFader.setValue (sidePosition, juce::dontSendNotification);
    plusSideGraphicalSlider.setValue (1.0 - sidePosition, juce::dontSendNotification);
    minusSideGraphicalSlider.setValue (sidePosition, juce::dontSendNotification);

    juce::String text;

    for (auto [box, dB] : { std::pair { &midTextBox, midDb }, std::pair { &sideTextBox, sideDb } })
    {
        if (box->isCaretVisible())
        {
            // A box that lost the focus while being typed in drops out of edit mode; its text
            // is replaced on the next tick.
            if (! box->hasFocus)
                box->setCaretVisible (false);
        }
        else
        {
            FormatTextFromDecibel (text, (float) dB, dB > 0.0, false);
            SetTextAndCentering (text, *box);
        }
    }
}

//==============================================================================
bool JuceDemoPluginAudioProcessorEditor::isInDisplayArea (juce::Point<int> p) noexcept
{
    return tervane::geometry::patternPointerArea.contains (p);
}

void JuceDemoPluginAudioProcessorEditor::showGraphicalSliders()
{
    addAndMakeVisible (midGraphicalSlider);
    addAndMakeVisible (plusSideGraphicalSlider);
    addAndMakeVisible (minusSideGraphicalSlider);
}

void JuceDemoPluginAudioProcessorEditor::removeGraphicalSliders()
{
    for (auto* slider : { &midGraphicalSlider, &plusSideGraphicalSlider, &minusSideGraphicalSlider })
        slider->setVisible (false);

    for (auto* slider : { &midGraphicalSlider, &plusSideGraphicalSlider, &minusSideGraphicalSlider })
        removeChildComponent (slider);
}

void JuceDemoPluginAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.eventComponent == this ? e.getPosition()
                                            : getLocalPoint (e.eventComponent, e.getPosition());

    if (isInDisplayArea (p))
    {
        if (! midGraphicalSlider.isVisible())
            showGraphicalSliders();
    }
    else if (midGraphicalSlider.isVisible())
    {
        removeGraphicalSliders();
    }
}

void JuceDemoPluginAudioProcessorEditor::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    const auto p = e.getPosition();

    if (! isInDisplayArea (p))
        removeGraphicalSliders();

    // Moving onto one of the editor's own children is not leaving it.
    if (0 <= p.x && p.x < getWidth() && 0 <= p.y && p.y < getHeight())
        return;

    EraseAllTextBoxCaret();
    releaseTextBoxFocus (midTextBox);
    releaseTextBoxFocus (sideTextBox);
}

void JuceDemoPluginAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (std::exchange (showsKeyboardFocus, false))
        repaint();

    const auto switchTo = [this] (TervaneTextEditor& pressed, TervaneTextEditor& other)
    {
        if (! pressed.isCaretVisible())
            pressed.setCaretVisible (true);

        if (other.isCaretVisible())
        {
            other.setCaretVisible (false);
            ExcuseTextBoxChanged (other);
            other.setHighlightedRegion ({ 0, 0 });
        }
    };

    if (e.eventComponent == &midTextBox)
        switchTo (midTextBox, sideTextBox);
    else if (e.eventComponent == &sideTextBox)
        switchTo (sideTextBox, midTextBox);
    else
        EraseAllTextBoxCaret();
}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    ExcuteSliderChanged (slider);
}

void JuceDemoPluginAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (const auto index = parameterIndexOf (slider); index >= 0)
        beginLevelGesture (index);
}

void JuceDemoPluginAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (const auto index = parameterIndexOf (slider); index >= 0)
        endLevelGesture (index);
}

//==============================================================================
bool JuceDemoPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Tab and Shift+Tab go round the controls; every other key that reaches the editor itself is
    // the host's.
    if (key.getKeyCode() != juce::KeyPress::tabKey || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto forwards = ! mods.isShiftDown();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    showsKeyboardFocus = true;

    // From the editor itself, as a host leaves it when its window takes the focus, the first Tab
    // lands on the Mid fader.
    if (focused == nullptr || ! isParentOf (focused))
        (forwards ? static_cast<juce::Component&> (midFader) : sideTextBox).grabKeyboardFocus();
    else
        focused->moveKeyboardFocusToSibling (forwards);

    repaint();
    return true;
}

void JuceDemoPluginAudioProcessorEditor::globalFocusChanged (juce::Component*)
{
    repaint();
}

//==============================================================================
namespace
{
    // The light blue of the pattern display's grid, bright enough for 3:1 against the dark panel
    // and against the white of the printed marks.
    const juce::Colour focusRingColour { 0xff3c8cff };
}

juce::Rectangle<int> JuceDemoPluginAudioProcessorEditor::focusRingBounds() const
{
    if (! showsKeyboardFocus)
        return {};

    using namespace tervane::geometry;
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == &midFader)    return midFaderFocusRing;
    if (focused == &sideFader)   return sideFaderFocusRing;
    if (focused == &midTextBox)  return midTextBoxFocusRing;
    if (focused == &sideTextBox) return sideTextBoxFocusRing;

    return {};
}

void JuceDemoPluginAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const auto ring = focusRingBounds();

    if (ring.isEmpty())
        return;

    // Drawn in whole physical pixels, so that the ring's edges stay sharp at every scale.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));

    const auto outer = (ring.toFloat() * scale).toNearestInt();
    const auto thickness = juce::jmax (2, juce::roundToInt (tervane::geometry::focusRingThickness * scale));
    juce::RectangleList<int> area (outer);
    area.subtract (outer.reduced (thickness));

    g.setColour (focusRingColour);
    g.fillRectList (area);
}
