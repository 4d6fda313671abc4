// SPDX-License-Identifier: GPL-3.0-or-later
// The output meters: their calibration, their ballistics against the published peaks, and their
// idle fall once the host stops sending audio.
#include "EditorFixture.h"

#include "processor/WallClock.h"

#include <cmath>

namespace
{
    using tervane::testing::EditorFixture;

    // Drives the editor's meters by writing the processor's published peaks and block time
    // directly, so the meters can be tested without running audio. The meters are then advanced
    // with tick() and read through their lit counts.
    class LevelMeters : public EditorFixture
    {
    protected:
        /** What the audio thread publishes for one block. */
        void block (float peakL, float peakR)
        {
            processor.outputPeakL = peakL;
            processor.outputPeakR = peakR;
            // Stamping the current time marks the host as still running. The idle fall tested
            // below therefore stays away, and only the published peaks drive the columns.
            processor.lastBlockTimeMs = tervane::wallClockMilliseconds();
        }

        void hostStoppedFor (int milliseconds)
        {
            // Backdating the stamp makes the last block look this many milliseconds old without
            // waiting. The tests show that 400 leaves the peaks alone and 501 starts the fall.
            processor.lastBlockTimeMs = tervane::wallClockMilliseconds() - milliseconds;
        }

        int litL() const { return editor().outputMeterL.litCount; }
        int litR() const { return editor().outputMeterR.litCount; }
    };
}

// LED i has its threshold at Q740_DB_TABLE[i], and levelIndex counts the thresholds at or below a
// level. A level at LED i's threshold lights i + 1 LEDs, and one float step below it lights i. The
// thresholds run from -48 dBFS up to 0 dBFS in steps of 3 dB.
TEST (LevelMeterCalibration, eachLedLightsFromItsThresholdUp)
{
    LevelMeter_Q740 meter;
    ASSERT_EQ (meter.ledCount, 17);

    for (int i = 0; i < 17; ++i)
    {
        const auto threshold = Q740_DB_TABLE[(size_t) i];
        EXPECT_EQ (meter.levelIndex (threshold), i + 1) << "at the threshold of LED " << i;
        EXPECT_EQ (meter.levelIndex (std::nextafter (threshold, 0.0f)), i) << "just below the threshold of LED " << i;
        EXPECT_NEAR (20.0 * std::log10 ((double) threshold), -48.0 + 3.0 * i, 1.0e-5) << "LED " << i;
    }

    EXPECT_EQ (meter.levelIndex (0.0f), 0);
    // 0.5 lies just under LED 14's threshold of 0.5011872, so LEDs 0 to 13 light: 14 in all.
    EXPECT_EQ (meter.levelIndex (0.5f), 14) << "-6.02 dBFS stays green";
    EXPECT_EQ (meter.levelIndex (3.98f), 17) << "above full scale lights everything";
}

TEST (LevelMeterCalibration, tableHoldsItsExactFloats)
{
    // The calibration as written, bit for bit.
    const float expected[] = { 0.003981072f, 0.005623413f, 0.007943282f, 0.011220185f, 0.015848933f, 0.02238721f,
                               0.03162278f, 0.044668358f, 0.06309573f, 0.0891251f, 0.12589253f, 0.17782794f,
                               0.25118864f, 0.3548134f, 0.5011872f, 0.70794576f, 1.0f };

    for (size_t i = 0; i < 17; ++i)
        EXPECT_EQ (Q740_DB_TABLE[i], expected[i]) << "entry " << i;
}

TEST_F (LevelMeters, fallOneLedPerTickAndRiseAtOnce)
{
    // Left at 1.0 reaches the last threshold and lights all 17. Right at 0.5 lights 14, as in the
    // calibration test.
    block (1.0f, 0.5f);
    tick();
    EXPECT_EQ (litL(), 17);
    EXPECT_EQ (litR(), 14);

    for (int expected = 16; expected >= 10; --expected)
    {
        block (0.0f, 0.0f);
        tick();
        EXPECT_EQ (litL(), expected);
    }

    // 0.3 lies between LED 12's 0.2512 and LED 13's 0.3548, so 13 LEDs light. That is above the 10
    // still lit, so the column jumps up in one tick instead of climbing.
    block (0.3f, 0.0f);
    tick();
    EXPECT_EQ (litL(), 13) << "a loud block brings the column straight back";

    // Twenty silent ticks are more than the 13 lit, so the count must stop at 0 rather than go
    // below it.
    for (int i = 0; i < 20; ++i)
    {
        block (0.0f, 0.0f);
        tick();
    }

    EXPECT_EQ (litL(), 0);
    EXPECT_EQ (litR(), 0);
}

TEST_F (LevelMeters, publishedPeaksFallOnceTheHostStops)
{
    block (1.0f, 0.02f);
    tick();
    ASSERT_EQ (litL(), 17);

    hostStoppedFor (400);
    tick();
    EXPECT_EQ (litL(), 17) << "no fall within 500 ms of the last block";
    EXPECT_EQ (processor.outputPeakL.load(), 1.0f);

    // The stamp stays 501 ms old because no block follows, so each tick below drops one LED. After
    // 17 ticks the published peaks rest at a value below LED 0's threshold of 0.003981072.
    hostStoppedFor (501);

    for (int expected = 16; expected >= 0; --expected)
    {
        tick();
        EXPECT_EQ (litL(), expected);
    }

    EXPECT_EQ (processor.outputPeakL.load(), 0.0029810718f);
    EXPECT_EQ (processor.outputPeakR.load(), 0.0029810718f);
    tick();
    EXPECT_EQ (processor.outputPeakL.load(), 0.0029810718f) << "it rests there";
}

TEST_F (LevelMeters, freshPluginShowsDarkMeters)
{
    // A stamp of 0 means no block has ever arrived. The peaks must still read 0 after the idle
    // fall has had its chance to run.
    ASSERT_EQ (processor.lastBlockTimeMs.load(), 0);
    tick();
    tick();
    EXPECT_EQ (litL(), 0);
    EXPECT_EQ (litR(), 0);
    EXPECT_EQ (processor.outputPeakL.load(), 0.0f);
}

TEST_F (LevelMeters, columnIsDrawnFromTheLedImages)
{
    // 0.2 lies between LED 11's 0.1778 and LED 12's 0.2512, so rows 0 to 11 light and row 12 is
    // the first unlit one.
    block (0.2f, 0.0f);
    tick();
    ASSERT_EQ (litL(), 12);

    const auto image = editor().outputMeterL.createComponentSnapshot (editor().outputMeterL.getLocalBounds());
    const auto& lit = editor().ledImageList.getReference (0);
    const auto& unlit = editor().ledImageList.getReference (1);
    const auto& yellowUnlit = editor().ledImageList.getReference (5);
    const auto& redUnlit = editor().ledImageList.getReference (3);

    // LED centres: lit green at the bottom, unlit above, then yellow and red unlit.
    const auto centreOf = [] (int row) { return tervane::geometry::ledRowOffsets[(size_t) row] + 5; };
    EXPECT_EQ (image.getPixelAt (5, centreOf (0)), lit.getPixelAt (5, 5));
    EXPECT_EQ (image.getPixelAt (5, centreOf (11)), lit.getPixelAt (5, 5));
    EXPECT_EQ (image.getPixelAt (5, centreOf (12)), unlit.getPixelAt (5, 5));
    EXPECT_EQ (image.getPixelAt (5, centreOf (15)), yellowUnlit.getPixelAt (5, 5));
    EXPECT_EQ (image.getPixelAt (5, centreOf (16)), redUnlit.getPixelAt (5, 5));
    // The lit and unlit images must differ, or the row comparisons above would pass whatever was
    // drawn.
    EXPECT_NE (lit.getPixelAt (5, 5), unlit.getPixelAt (5, 5));
}

// Each broken value goes through processBlock. The following 17 silent blocks, one per LED, must
// drain the column. The peaks are then forced to that value with the host stopped, and the check
// uses <= so that a NaN left in place fails.
TEST_F (LevelMeters, brokenSamplesDoNotLeaveTheMetersStuck)
{
    for (const auto peak : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::denorm_min() })
    {
        // Through the real processor: what it publishes for such a block.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 10, peak);
        buffer.setSample (1, 20, -peak);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        tick();

        for (int i = 0; i < 17; ++i)
        {
            block (0.0f, 0.0f);
            tick();
        }

        EXPECT_EQ (litL(), 0) << peak;
        EXPECT_EQ (litR(), 0) << peak;

        // And with the host stopped right after such a block, the published peaks still settle.
        processor.outputPeakL = peak;
        processor.outputPeakR = peak;
        hostStoppedFor (1000);

        for (int i = 0; i < 18; ++i)
            tick();

        EXPECT_EQ (litL(), 0) << peak;
        EXPECT_TRUE (processor.outputPeakL.load() <= 0.0029810718f) << peak;
    }
}
