// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "EditorGeometry.h"
#include "ReadOnlyValue.h"
#include "ScaledArtwork.h"
#include "processor/WallClock.h"

// Ascending gains, one per LED from bottom to top; an LED is lit once the peak reaches its entry,
// and the last entry, 1.0, is full scale.
const std::array<float, 17> Q740_DB_TABLE {
    0.003981072f, 0.005623413f, 0.007943282f, 0.011220185f, 0.015848933f, 0.02238721f,
    0.03162278f,  0.044668358f, 0.06309573f,  0.0891251f,   0.12589253f,  0.17782794f,
    0.25118864f,  0.3548134f,   0.5011872f,   0.70794576f,  1.0f
};


namespace
{
    // Indices into the editor's LED images.
    enum LedImage
    {
        greenLit, greenUnlit, redLit, redUnlit, yellowLit, yellowUnlit
    };

    // How long no processed block may be stamped before the editor treats audio as stopped and
    // lowers the peaks itself.
    constexpr int64_t idleAfterMs = 500;

    // Colour goes by position: LEDs 0 to 13 green, 14 and 15 yellow, every later one red.
    LedImage ledImage (int led, bool lit)
    {
        if (led < 14)
            return lit ? greenLit : greenUnlit;

        if (led < 16)
            return lit ? yellowLit : yellowUnlit;

        return lit ? redLit : redUnlit;
    }
}

//==============================================================================
LevelMeter::~LevelMeter() = default;

void LevelMeter::paint (juce::Graphics& g)
{
    paintLvMeter (g);
}

void LevelMeter::paintLvMeter (juce::Graphics&) {}

// The result is the number of LEDs the value reaches: the first threshold above it stops the
// count. For example, 0.05 passes entries 0 to 7 and stops at 0.06309573, giving 8; 0 means none
// lit.
int32_t LevelMeter::levelIndex (float value) const
{
    for (int i = 0; i < ledCount && i < thresholds.size(); ++i)
        if (thresholds.getUnchecked (i) > value)
            return i;

    return ledCount;
}

// Successive calls lower litCount by one until the new index catches up, while any higher index
// lifts it at once.
void LevelMeter::setLevel (float value)
{
    level = value;
    const auto index = levelIndex (value);

    // Rises at once, falls one LED at a time.
    if (index >= litCount)
        litCount = index;
    else
        --litCount;
}

juce::String LevelMeter::litLevelText() const
{
    // Clamped so an out-of-range litCount never indexes past the thresholds.
    const auto lit = juce::jlimit (0, juce::jmin ((int) ledCount, thresholds.size()), (int) litCount);

    if (thresholds.isEmpty())
        return {};

    const auto dBFS = [this] (int led) { return juce::String (juce::roundToInt (juce::Decibels::gainToDecibels (thresholds[led]))); };

    // Nothing lit is reported relative to the lowest LED's threshold.
    if (lit == 0)
        return "below " + dBFS (0) + " dBFS";

    // The top LED lights at full scale and above.
    if (lit == thresholds.size() && thresholds.getLast() >= 1.0f)
        return dBFS (lit - 1) + " dBFS, clipping";

    // The level read out is the topmost lit LED's threshold, rounded to whole dB.
    return dBFS (lit - 1) + " dBFS";
}

std::unique_ptr<juce::AccessibilityHandler> LevelMeter::createAccessibilityHandler()
{
    // Read on demand only: the meter never notifies, so a screen reader does not chatter along
    // with the music.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions{},
                                                         juce::AccessibilityHandler::Interfaces {
                                                             std::make_unique<tervane::ReadOnlyValue> ([this] { return litLevelText(); }) });
}

//==============================================================================
LevelMeter_Q740::LevelMeter_Q740()
{
    // The table's length fixes the LED count, and its entries become the thresholds.
    ledCount = (int32_t) Q740_DB_TABLE.size();

    for (const auto threshold : Q740_DB_TABLE)
        thresholds.add (threshold);
}

void LevelMeter_Q740::paintLvMeter (juce::Graphics& g)
{
    // Nothing is drawn until the editor supplies the LED images.
    if (ledImages == nullptr)
        return;

    for (int i = 0; i < ledCount; ++i)
    {
        const auto index = ledImage (i, i < litCount);
        const auto& image = (*ledImages)[index];
        // The 2x list is optional; without it an empty image is passed on.
        const auto image2x = ledImages2x != nullptr ? (*ledImages2x)[index] : juce::Image();

        tervane::drawArtwork (g, image, image2x,
                              { 0, tervane::geometry::ledRowOffsets[(size_t) i], image.getWidth(), image.getHeight() });
    }
}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::UpdateLvMeters()
{
    // Time since the processor stamped its last audio block.
    const auto elapsed = tervane::wallClockMilliseconds() - audioProcessor.lastBlockTimeMs.load (std::memory_order_relaxed);

    // With no audio arriving, the published peaks themselves fall one LED per tick.
    if (elapsed > idleAfterMs)
    {
        // The pairs hold pointers, so the store below writes into the processor's own atomics.
        for (auto [meter, peak] : { std::pair { &outputMeterL, &audioProcessor.outputPeakL },
                                    std::pair { &outputMeterR, &audioProcessor.outputPeakR } })
        {
            const auto index = meter->levelIndex (peak->load (std::memory_order_relaxed));

            // Stores just under the highest lit LED's threshold, so the next tick finds one LED
            // fewer: a peak of 0.05 gives index 8 and is stored as 0.043668, which gives 7. A peak
            // at index 0 is left alone.
            if (index > 0)
                peak->store (Q740_DB_TABLE[(size_t) index - 1] - 0.001f, std::memory_order_relaxed);
        }
    }

    outputMeterL.setLevel (audioProcessor.outputPeakL.load (std::memory_order_relaxed));
    outputMeterR.setLevel (audioProcessor.outputPeakR.load (std::memory_order_relaxed));

    outputMeterL.repaint();
    outputMeterR.repaint();
    // The whole editor is repainted each call as well, not only the meters.
    repaint();
}
