// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "EditorGeometry.h"
#include "ReadOnlyValue.h"
#include "ScaledArtwork.h"

#include <cmath>

namespace
{
    // Every lobe keeps one point of its image at the display's centre, whatever its size: the
    // Mid lobe's notch and the Side lobes' inner tips.
    constexpr float centreX = tervane::geometry::patternCentreX;
    constexpr float centreY = tervane::geometry::patternCentreY;

    constexpr float lobeOpacity = 0.7f;

    // Where the editor's image lists hold the background and the lobes.
    constexpr int backgroundImage = 9;
    constexpr int midLobeImage = 8;
    constexpr int rightLobeImage = 7;
    constexpr int leftLobeImage = 6;
}

//==============================================================================
GraphicalMSLookAndFeel::GraphicalMSLookAndFeel() = default;

GraphicalMSLookAndFeel::~GraphicalMSLookAndFeel() = default;

void GraphicalMSLookAndFeel::drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                                         juce::Slider::SliderStyle, juce::Slider&)
{
}

//==============================================================================
PatternDisplayElement::PatternDisplayElement()
{
    setInterceptsMouseClicks (false, false);
    setTitle ("Pick-up pattern");
}

PatternDisplayElement::~PatternDisplayElement() = default;

std::unique_ptr<juce::AccessibilityHandler> PatternDisplayElement::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image, juce::AccessibilityActions{},
                                                         juce::AccessibilityHandler::Interfaces {
                                                             std::make_unique<tervane::ReadOnlyValue> ([this] { return describe != nullptr ? describe() : juce::String(); }) });
}

//==============================================================================
tervane::LobeRectangles tervane::lobeRectangles (double midValue, double minusSideValue, double plusSideValue)
{
    LobeRectangles lobes;

    // The Mid lobe is drawn 118 x 100 at full size, its notch 16/21 of its height down.
    const auto e = (float) midValue * 100.0f;
    const auto width = 118.0f * e / 100.0f;
    lobes.mid = { (int) (width * -0.5f + centreX), (int) (e * 5.0f / 21.0f + (centreY - e)), (int) width, (int) e };

    // Each Side lobe is 95 x 90 at full size, its tip 13/23 of its height down.
    const auto m = (float) minusSideValue * 95.0f;
    const auto o = m * 90.0f / 95.0f;
    lobes.right = { (int) centreX, (int) (o * 10.0f / 23.0f + (centreY - o)), (int) m, (int) o };

    const auto w = (float) (1.0 - plusSideValue) * 95.0f;
    const auto a = w * 90.0f / 95.0f;
    lobes.left = { (int) centreX - (int) w, (int) (a * 10.0f / 23.0f + (centreY - a)), (int) w, (int) a };

    return lobes;
}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The gradient and the background picture never change for an editor of a given size, and
    // both are opaque together: composed once, in the physical pixels of the screen, they are
    // copied on every paint instead of being blended again 20 times a second.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto cacheWidth = (int) std::ceil ((float) getWidth() * scale);
    const auto cacheHeight = (int) std::ceil ((float) getHeight() * scale);

    if (backgroundCacheScale != scale || backgroundCache.getWidth() != cacheWidth || backgroundCache.getHeight() != cacheHeight)
    {
        backgroundCache = juce::Image (juce::Image::RGB, cacheWidth, cacheHeight, false);
        backgroundCacheScale = scale;
        juce::Graphics cache (backgroundCache);

        if (scale != 1.0f)
            cache.addTransform (juce::AffineTransform::scale (scale));

        cache.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), 0.0f, 0.0f,
                                                     juce::Colour (0xff808080), 0.0f, (float) getHeight(), false));
        cache.fillAll();

        const auto& background = imageList[backgroundImage];
        tervane::drawArtwork (cache, background, imageList2x[backgroundImage],
                              { -tervane::geometry::backgroundOffsetX, -tervane::geometry::backgroundOffsetY,
                                background.getWidth(), background.getHeight() });
    }

    g.drawImage (backgroundCache, getLocalBounds().toFloat());
    g.setOpacity (lobeOpacity);

    const auto lobes = tervane::lobeRectangles (midGraphicalSlider.getValue(),
                                                minusSideGraphicalSlider.getValue(),
                                                plusSideGraphicalSlider.getValue());

    tervane::drawArtwork (g, imageList[midLobeImage], imageList2x[midLobeImage], lobes.mid);
    tervane::drawArtwork (g, imageList[rightLobeImage], imageList2x[rightLobeImage], lobes.right);
    tervane::drawArtwork (g, imageList[leftLobeImage], imageList2x[leftLobeImage], lobes.left);
}
