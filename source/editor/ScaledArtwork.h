// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tervane
{
    /** Whether a context puts more than one physical pixel on each editor pixel: on a high-density
        screen, or in a host that scales the editor. There the 2x artwork is the sharper source. */
    bool drawsAboveOneToOne (juce::Graphics& g);

    /** Draws the whole of an image into a rectangle of editor pixels: from its 2x version where the
        context draws above one to one and that version exists, else from the 1x one. */
    void drawArtwork (juce::Graphics& g, const juce::Image& at1x, const juce::Image& at2x, juce::Rectangle<int> area);
}
