// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "FaderLaw.h"
#include "ScaledArtwork.h"
#include "processor/LevelText.h"

#include <cmath>

namespace
{
    // The fader takes the pointer this much higher than it is: the cap's grip line lies that far
    // below the thumb position.
    constexpr int pointerShift = 8;

    // The marks printed beside the faders, from the bottom (-inf) to the top.
    constexpr double scaleMarks[] = { tervane::silenceDecibels, -40.0, -20.0, -10.0, -5.0, 0.0, 6.0, tervane::ceilingDecibels };

    // Levels are stored in single precision: a level this close to a step or a mark is taken to
    // be on it.
    constexpr double onTheMark = 1.0e-3;

    /** The next whole step of the given size above a level, or below it for a negative size. */
    double nextStep (double dB, double step)
    {
        const auto steps = dB / std::abs (step);
        const auto next = step > 0.0 ? std::floor (steps + onTheMark) + 1.0 : std::ceil (steps - onTheMark) - 1.0;
        return tervane::clampToScale (next * std::abs (step));
    }

    double nextMarkUp (double dB)
    {
        for (auto mark : scaleMarks)
            if (mark > dB + onTheMark)
                return mark;

        return scaleMarks[std::size (scaleMarks) - 1];
    }

    double nextMarkDown (double dB)
    {
        for (auto i = std::size (scaleMarks); i-- > 0;)
            if (scaleMarks[i] < dB - onTheMark)
                return scaleMarks[i];

        return scaleMarks[0];
    }

    //==============================================================================
    /** A fader as a screen reader meets it: a slider whose value is its level in dB, read as dB
        text and set as a number of dB or as the text a dB box takes. */
    class FaderLevelValue final : public juce::AccessibilityValueInterface
    {
    public:
        explicit FaderLevelValue (VolumeSlider& faderToUse) : fader (faderToUse) {}

        bool isReadOnly() const override { return fader.levelListener == nullptr; }

        double getCurrentValue() const override
        {
            return fader.levelListener != nullptr ? tervane::clampToScale (fader.levelListener->levelOfFader (fader))
                                                  : tervane::silenceDecibels;
        }

        juce::String getCurrentValueAsString() const override { return tervane::levelText (getCurrentValue()); }

        void setValue (double dB) override
        {
            if (fader.levelListener != nullptr && std::isfinite (dB))
                fader.levelListener->setLevelOfFader (fader, dB);
        }

        void setValueAsString (const juce::String& text) override
        {
            // Text that is no level changes nothing.
            if (const auto dB = tervane::parseLevelText (text))
                setValue (*dB);
        }

        AccessibleValueRange getRange() const override
        {
            return { { tervane::silenceDecibels, tervane::ceilingDecibels }, 0.1 };
        }

    private:
        VolumeSlider& fader;
    };
}

//==============================================================================
VolumeSlider::VolumeSlider (const juce::String& name)
    : juce::Slider (name)
{
    setWantsKeyboardFocus (true);
}

const std::vector<VolumeSlider::Key>& VolumeSlider::keys()
{
    using K = juce::KeyPress;

    // Home and End follow the fader as it is drawn: Home to its top, End to its bottom, where the
    // scale prints minus infinity, so that only the key that goes down to the bottom silences.
    static const std::vector<Key> table {
        { K::upKey,        false, "Up or Right",        "+1 dB",                        [] (double dB) { return nextStep (dB, 1.0); } },
        { K::rightKey,     false, "Up or Right",        "+1 dB",                        [] (double dB) { return nextStep (dB, 1.0); } },
        { K::downKey,      false, "Down or Left",       "-1 dB",                        [] (double dB) { return nextStep (dB, -1.0); } },
        { K::leftKey,      false, "Down or Left",       "-1 dB",                        [] (double dB) { return nextStep (dB, -1.0); } },
        { K::upKey,        true,  "Shift+Up or Right",  "+0.1 dB",                      [] (double dB) { return nextStep (dB, 0.1); } },
        { K::rightKey,     true,  "Shift+Up or Right",  "+0.1 dB",                      [] (double dB) { return nextStep (dB, 0.1); } },
        { K::downKey,      true,  "Shift+Down or Left", "-0.1 dB",                      [] (double dB) { return nextStep (dB, -0.1); } },
        { K::leftKey,      true,  "Shift+Down or Left", "-0.1 dB",                      [] (double dB) { return nextStep (dB, -0.1); } },
        { K::pageUpKey,    false, "Page Up",            "the next scale mark up",       nextMarkUp },
        { K::pageDownKey,  false, "Page Down",          "the next scale mark down",     nextMarkDown },
        { K::homeKey,      false, "Home",               "+12 dB, the top of the fader", [] (double) { return scaleMarks[std::size (scaleMarks) - 1]; } },
        { K::endKey,       false, "End",                "-inf, the bottom of the fader", [] (double) { return scaleMarks[0]; } },
        { K::deleteKey,    false, "Delete or Backspace", "0 dB",                        [] (double) { return 0.0; } },
        { K::backspaceKey, false, "Delete or Backspace", "0 dB",                        [] (double) { return 0.0; } },
    };

    return table;
}

bool VolumeSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Keys with Ctrl, Alt or Command belong to the host, and so does every key not in the table.
    if (levelListener == nullptr || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    for (const auto& k : keys())
    {
        if (k.keyCode == key.getKeyCode() && k.shift == mods.isShiftDown())
        {
            levelListener->setLevelOfFader (*this, k.newLevel (levelListener->levelOfFader (*this)));

            if (auto* handler = getAccessibilityHandler())
                handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

            return true;
        }
    }

    return false;
}

std::unique_ptr<juce::AccessibilityHandler> VolumeSlider::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::slider, juce::AccessibilityActions{},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<FaderLevelValue> (*this) });
}

VolumeSlider::~VolumeSlider() = default;

juce::MouseEvent VolumeSlider::shiftedEvent (const juce::MouseEvent& e, int mouseDownYOffset) const
{
    // The event comes from the knob, which lies over this fader in the same parent.
    const auto inFader = getLocalPoint (getParentComponent(), e.getPosition());
    const auto downPosition = e.getMouseDownPosition().translated (0, mouseDownYOffset);

    return juce::MouseEvent (e.source,
                             { (float) e.x, (float) (inFader.y - pointerShift) },
                             e.mods,
                             e.pressure,
                             0.0f, 0.0f, 0.0f, 0.0f,
                             e.eventComponent,
                             e.originalComponent,
                             e.eventTime,
                             downPosition.toFloat(),
                             e.eventTime,
                             e.getNumberOfClicks(),
                             e.mouseWasDraggedSinceMouseDown());
}

void VolumeSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (shiftedEvent (e, 0));
}

void VolumeSlider::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (shiftedEvent (e, -40));
}

//==============================================================================
VolumeSliderKnob::VolumeSliderKnob (int, int)
{
    // The cap is the fader's picture: a screen reader meets the fader itself.
    setAccessible (false);
}

VolumeSliderKnob::~VolumeSliderKnob() = default;

void VolumeSliderKnob::paint (juce::Graphics& g)
{
    if (! knobImage.isValid())
        return;

    const auto top = (int) (thumbPos + (float) imageOffsetY);
    tervane::drawArtwork (g, knobImage, knobImage2x, { imageOffsetX, top, knobImage.getWidth(), knobImage.getHeight() });
}

void VolumeSliderKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* editor = dynamic_cast<JuceDemoPluginAudioProcessorEditor*> (getParentComponent());

    if (editor == nullptr)
        return;

    // The reset is an edit of its own, apart from the two presses before it.
    if (this == &editor->midKnob)
    {
        const JuceDemoPluginAudioProcessorEditor::ScopedLevelGesture gesture (*editor, tervane::midParameterIndex);
        editor->applyUserLevel (tervane::midParameterIndex, tervane::unityValue);
        editor->lastMidDb = 0.0f;
    }
    else if (this == &editor->sideKnob)
    {
        const JuceDemoPluginAudioProcessorEditor::ScopedLevelGesture gesture (*editor, tervane::sideParameterIndex);
        editor->applyUserLevel (tervane::sideParameterIndex, tervane::unityValue);
        editor->lastSideDb = 0.0f;
    }

    editor->discardTyping();
}

//==============================================================================
VolumeSliderLookAndFeel::VolumeSliderLookAndFeel (VolumeSliderLookAndFeelListener* listenerToUse)
    : listener (listenerToUse)
{
}

VolumeSliderLookAndFeel::~VolumeSliderLookAndFeel() = default;

void VolumeSliderLookAndFeel::drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                                          juce::Slider::SliderStyle, juce::Slider&)
{
}

void VolumeSliderLookAndFeel::drawLinearSliderThumb (juce::Graphics&, int, int, int, int, float sliderPos, float, float,
                                                     juce::Slider::SliderStyle, juce::Slider& slider)
{
    if (listener != nullptr)
        listener->DrawImgOfSliderThumb (sliderPos, slider);
}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::DrawImgOfSliderThumb (float sliderPos, juce::Slider& slider)
{
    VolumeSliderKnob* knob = nullptr;

    if (slider.getX() == midFader.getX())
        knob = &midKnob;
    else if (slider.getX() == sideFader.getX())
        knob = &sideKnob;
    else
        return;

    if (knob->thumbPos != sliderPos)
    {
        knob->thumbPos = sliderPos;
        knob->repaint();
    }
}

void JuceDemoPluginAudioProcessorEditor::setLevelFromFader (int parameterIndex, double faderPosition)
{
    applyUserLevel (parameterIndex, (FaderPositionToDecibel (faderPosition) + 80.0) / 92.0);
}

void JuceDemoPluginAudioProcessorEditor::refreshTextBoxFromLevel (int parameterIndex, juce::Slider& fader)
{
    const auto isMid = parameterIndex == tervane::midParameterIndex;
    const auto d = ValueToDecibels (currentLevel (parameterIndex));

    juce::String text;
    FormatTextFromDecibel (text, (float) d, d > 0.0, false);
    (isMid ? lastMidDb : lastSideDb) = (float) FaderPositionToDecibel (fader.getValue());
    SetTextAndCentering (text, isMid ? midTextBox : sideTextBox);
    (isMid ? lastMidText : lastSideText) = text;
}

void JuceDemoPluginAudioProcessorEditor::ExcuteSliderChanged (juce::Slider* slider)
{
    discardTyping();

    if (slider == nullptr)
        return;

    const auto v = slider->getValue();

    if (slider == &midFader || slider == &midGraphicalSlider)
    {
        setLevelFromFader (tervane::midParameterIndex, v);
        refreshTextBoxFromLevel (tervane::midParameterIndex, *slider);
    }
    else if (slider == &sideFader)
    {
        plusSideGraphicalSlider.setValue (1.0 - v, juce::sendNotificationAsync);
        minusSideGraphicalSlider.setValue (v, juce::sendNotificationAsync);
        setLevelFromFader (tervane::sideParameterIndex, v);
        refreshTextBoxFromLevel (tervane::sideParameterIndex, *slider);
    }
    else if (slider == &plusSideGraphicalSlider)
    {
        sideFader.setValue (1.0 - v, juce::sendNotificationAsync);
        setLevelFromFader (tervane::sideParameterIndex, 1.0 - v);
    }
    else if (slider == &minusSideGraphicalSlider)
    {
        sideFader.setValue (v, juce::sendNotificationAsync);
        setLevelFromFader (tervane::sideParameterIndex, v);
    }

    // The pattern display shows the levels too.
    repaint();
}
