// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScaledArtwork.h"

bool tervane::drawsAboveOneToOne (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f;
}

void tervane::drawArtwork (juce::Graphics& g, const juce::Image& at1x, const juce::Image& at2x, juce::Rectangle<int> area)
{
    // A missing 2x image falls back to 1x; either is stretched over the same editor-pixel area.
    const auto& image = at2x.isValid() && drawsAboveOneToOne (g) ? at2x : at1x;

    // An invalid 1x image or an empty area draws nothing.
    if (image.isValid() && ! area.isEmpty())
        g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, 0, image.getWidth(), image.getHeight());
}
