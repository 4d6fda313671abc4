// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The pattern display's drag handles: a bare thumb, no track. */
class GraphicalMSLookAndFeel final : public juce::LookAndFeel_V2
{
public:
    GraphicalMSLookAndFeel();
    ~GraphicalMSLookAndFeel() override;

    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height,
                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                     juce::Slider::SliderStyle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicalMSLookAndFeel)
};

//==============================================================================
/** The pick-up pattern display as a screen reader meets it. The editor paints the pattern; this
    element lies over it, draws nothing and lets the mouse through, and names the display and
    says what it shows. */
class PatternDisplayElement final : public juce::Component
{
public:
    PatternDisplayElement();
    ~PatternDisplayElement() override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What the display shows now, as text. */
    std::function<juce::String()> describe;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternDisplayElement)
};

namespace tervane
{
    /** Where the pattern display draws its three lobes, for the handles' values. All three meet at
        (122, 171). */
    struct LobeRectangles
    {
        juce::Rectangle<int> mid, right, left;
    };

    LobeRectangles lobeRectangles (double midValue, double minusSideValue, double plusSideValue);
}
