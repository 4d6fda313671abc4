// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/PluginProcessor.h"

#include <array>

/** The editor's fixed geometry, in editor coordinates: where each control sits and where the
    background picture prints what belongs to it. The editor places its controls by it and the
    artwork generator draws the picture by it, so the two cannot drift apart. */
namespace tervane::geometry
{
    constexpr int editorWidth = JuceDemoPluginAudioProcessor::defaultEditorWidth;
    constexpr int editorHeight = JuceDemoPluginAudioProcessor::defaultEditorHeight;

    //==============================================================================
    // The faders, their knobs (which take the mouse over the whole column) and their boxes.
    inline const juce::Rectangle<int> midFaderBounds { 263, 40, 30, 170 };
    inline const juce::Rectangle<int> sideFaderBounds { 331, 40, 30, 170 };
    inline const juce::Rectangle<int> midKnobBounds { 263, 0, 30, 222 };
    inline const juce::Rectangle<int> sideKnobBounds { 331, 0, 30, 222 };
    inline const juce::Rectangle<int> midTextBoxBounds { 251, 223, 53, 18 };
    inline const juce::Rectangle<int> sideTextBoxBounds { 320, 223, 53, 18 };

    // The black slots printed under the faders: x 279..282 and 347..350.
    constexpr int midFaderSlotX = 279;
    constexpr int sideFaderSlotX = 347;
    constexpr int faderSlotWidth = 4;

    // A fader's thumb moves 152 px, from 9 px below its top (at +12 dB) to 9 px above its bottom,
    // as JUCE lays out a 170 px linear slider. The cap image is drawn 25 px left of the fader and
    // 3 px above the thumb (truncated), and its grip line is the image's row 48.
    constexpr int faderThumbInset = 9;
    constexpr int faderThumbTravel = 152;
    constexpr int capImageOffsetX = -25;
    constexpr int capImageOffsetY = -3;
    constexpr int capGripLineRow = 48;

    //==============================================================================
    // The meters, and the slots printed behind them: x 396..407 and 427..438.
    inline const juce::Rectangle<int> leftMeterBounds { 398, 52, 11, 176 };
    inline const juce::Rectangle<int> rightMeterBounds { 428, 52, 11, 176 };
    constexpr int leftMeterSlotX = 396;
    constexpr int rightMeterSlotX = 427;
    constexpr int meterSlotWidth = 12;
    constexpr int ledSize = 11;

    /** Each LED's row in its meter, from the lowest (-48 dB) to the highest. */
    constexpr std::array<int, 17> ledRowOffsets { 165, 154, 144, 134, 124, 113, 103, 93, 82, 72, 62, 52, 41, 31, 21, 10, 0 };

    //==============================================================================
    // The pick-up pattern display. Every lobe keeps one point here, whatever its size.
    constexpr float patternCentreX = 122.0f;
    constexpr float patternCentreY = 171.0f;

    /** The dark window the background prints for the display: x 24..219, y 59..245. */
    inline const juce::Rectangle<int> patternWindow { 24, 59, 196, 187 };

    /** Where the pointer shows the display's handles, bounds included: x 24..217, y 57..245. */
    inline const juce::Rectangle<int> patternPointerArea { 24, 57, 194, 189 };

    inline const juce::Rectangle<int> midHandleBounds { 114, 86, 16, 90 };
    inline const juce::Rectangle<int> plusSideHandleBounds { 21, 159, 95, 16 };
    inline const juce::Rectangle<int> minusSideHandleBounds { 128, 159, 95, 16 };

    //==============================================================================
    // The keyboard focus ring, outer edges: around a fader's whole printed column (its marks, its
    // slot and its cap at either end) and around a box, each with a gap of bare panel inside, so
    // that the ring always lies on the dark panel.
    inline const juce::Rectangle<int> midFaderFocusRing { 242, 36, 60, 187 };
    inline const juce::Rectangle<int> sideFaderFocusRing { 310, 36, 60, 187 };
    inline const juce::Rectangle<int> midTextBoxFocusRing { 247, 219, 61, 26 };
    inline const juce::Rectangle<int> sideTextBoxFocusRing { 316, 219, 61, 26 };
    constexpr float focusRingThickness = 2.0f;

    //==============================================================================
    inline const juce::Rectangle<int> versionLabelBounds { 250, 0, 120, 35 };
    inline const juce::Rectangle<int> noticeLabelBounds { 220, 436, 240, 35 };

    /** The block diagram's frame at the bottom of the background. */
    inline const juce::Rectangle<int> blockDiagramFrame { 16, 262, 440, 168 };

    /** The background picture is drawn this far up and to the left of the editor's corner. */
    constexpr int backgroundOffsetX = 9;
    constexpr int backgroundOffsetY = 10;
}
