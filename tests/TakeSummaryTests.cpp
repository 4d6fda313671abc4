// SPDX-License-Identifier: GPL-3.0-or-later
// What the decoder's reports say of a take, on pairs whose answers are known.
#include "TakeSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    using decode::TakeSummary;

    constexpr double rate = 48000.0;

    /** A take of Mid and Side, decoded as the plug-in at unity decodes it: L = M + S, R = M - S. */
    std::unique_ptr<TakeSummary> summarise (double seconds,
                                            const std::function<std::pair<float, float> (int)>& midSideAt)
    {
        auto summary = std::make_unique<TakeSummary> (rate, 4096);
        const auto frames = (int) (seconds * rate);
        std::vector<float> mid (4096), side (4096), left (4096), right (4096);

        for (int start = 0; start < frames; start += 4096)
        {
            const auto n = std::min (4096, frames - start);

            for (int i = 0; i < n; ++i)
            {
                std::tie (mid[(size_t) i], side[(size_t) i]) = midSideAt (start + i);
                left[(size_t) i] = mid[(size_t) i] + side[(size_t) i];
                right[(size_t) i] = mid[(size_t) i] - side[(size_t) i];
            }

            summary->add (mid.data(), side.data(), left.data(), right.data(), n);
        }

        summary->finish();

        return summary;
    }

    float sine (double frequency, int frame, double amplitude = 1.0)
    {
        return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * frame / rate));
    }

    double decibels (double gain)
    {
        return 20.0 * std::log10 (gain);
    }
} // namespace

TEST (TakeSummaryFigures, sideAgainstMidReadsTheInputPairAndLeavesPausesOut)
{
    struct Case
    {
        const char* name;
        double sideGain;
        bool withPauses;
        double expected;
    };

    // Mid and Side from different tones, so that they add as energies.
    for (const auto& c :
         { Case{ "Side 6 dB under Mid", 0.5, false, decibels (0.5) }, Case{ "Side as loud as Mid", 1.0, false, 0.0 },
           Case{ "Side 12 dB over Mid", 4.0, false, decibels (4.0) },
           Case{ "with pauses of near silence", 0.5, true, decibels (0.5) } })
    {
        const auto summary =
            summarise (12.0,
                       [&] (int i)
                       {
                           // In the pauses the Side is hiss a recorder's preamps leave: it must not count.
                           const auto pause = c.withPauses && (i / 48000) % 3 == 2;
                           const auto hiss = sine (7000.0, i, 1.0e-5);
                           return pause ? std::pair{ 0.0f, hiss }
                                        : std::pair{ sine (440.0, i, 0.25), sine (660.0, i, 0.25 * c.sideGain) };
                       });

        const auto measured = summary->sideMinusMid();
        ASSERT_TRUE (measured.has_value()) << c.name;
        EXPECT_NEAR (*measured, c.expected, 0.02) << c.name;
    }

    // A Mid alone has no Side to set against it; silence has neither.
    EXPECT_FALSE (summarise (2.0,
                             [] (int i) {
                                 return std::pair{ sine (440.0, i, 0.5), 0.0f };
                             })
                      ->sideMinusMid()
                      .has_value());
    EXPECT_FALSE (summarise (2.0, [] (int) { return std::pair{ 0.0f, 0.0f }; })->sideMinusMid().has_value());
}

TEST (TakeSummaryFigures, correlationFindsTheLongestOutOfPhaseRunAndIgnoresPauses)
{
    // 10 s of a pair in phase but for 3 s from 4 s where the Side is far over the Mid (R
    // against L); a pause of near silence at 5.5 s to 6 s interrupts neither the fault nor
    // the count.
    const auto summary = summarise (10.0,
                                    [] (int i)
                                    {
                                        const auto t = i / rate;
                                        const auto mid = sine (440.0, i, 0.4), side = sine (440.0, i, 0.1);

                                        if (t >= 5.5 && t < 6.0)
                                            return std::pair{ mid * 1.0e-5f, 0.0f };

                                        return t >= 4.0 && t < 7.0 ? std::pair{ side, mid } : std::pair{ mid, side };
                                    });

    EXPECT_NEAR (summary->longestNegativeCorrelation(), 2.5, 0.101);
    EXPECT_NEAR (summary->longestNegativeCorrelationStart(), 4.0, 0.101);

    // Each 100 ms point of the series: in phase, out of phase, or quiet with no reading at all.
    ASSERT_EQ (summary->getPoints().size(), 100u);

    for (int i = 0; i < 100; ++i)
    {
        const auto c = summary->getPoints()[(size_t) i].correlation();

        if (i >= 55 && i < 60)
            EXPECT_FALSE (c.has_value()) << i;
        else if (i >= 40 && i < 70)
            EXPECT_NEAR (c.value_or (0.0), -1.0, 1.0e-6) << i; // L = 0.5 sin, R = -0.3 sin
        else
            EXPECT_NEAR (c.value_or (0.0), 1.0, 1.0e-6) << i;
    }
}

TEST (TakeSummaryFigures, seriesKeepsItsSizeHoweverLongTheTake)
{
    for (const auto seconds : { 0.35, 30.0, 120.0 })
    {
        const auto summary = summarise (seconds, [] (int i) { return std::pair{ sine (100.0, i, 0.5), 0.0f }; });
        const auto& points = summary->getPoints();

        EXPECT_LE ((int) points.size(), TakeSummary::maxPoints) << seconds;
        EXPECT_GE ((int) points.size() + 1, std::min (TakeSummary::maxPoints / 2, (int) (seconds * 10.0))) << seconds;
        // The last point may be shorter than the others.
        EXPECT_NEAR ((double) points.size() * summary->secondsPerPoint(), seconds, summary->secondsPerPoint()) << seconds;
    }
}

namespace
{
    decode::Chunk chunk (const char* id, const juce::MemoryBlock& data)
    {
        decode::Chunk c;
        std::copy (id, id + 4, c.id.begin());
        c.data = data;
        return c;
    }

    /** A bext chunk that holds only its TimeReference, and an iXML chunk of these elements. */
    std::vector<decode::Chunk> takeChunks (uint64_t timeReference, const juce::String& ixmlElements)
    {
        juce::MemoryBlock bext (602, true);

        for (int i = 0; i < 8; ++i)
            static_cast<uint8_t*> (bext.getData())[338 + i] = (uint8_t) (timeReference >> (8 * i));

        const auto ixml = "<?xml version=\"1.0\"?><BWFXML><SPEED>" + ixmlElements + "</SPEED></BWFXML>";
        return { chunk ("bext", bext), chunk ("iXML", juce::MemoryBlock (ixml.toRawUTF8(), ixml.getNumBytesAsUTF8())) };
    }
} // namespace

TEST (TakeMetadataFigures, startTimecodeCountsFramesAsTheRecordersClockDoes)
{
    // At 29.97 frames a second, one frame is 1601.6 samples at 48 kHz; a drop-frame count skips
    // the labels ;00 and ;01 of each minute but every tenth.
    struct Case
    {
        uint64_t timeReference;
        const char *rate, *flag, *expected;
    };

    const Case cases[] = {
        { 1728000000, nullptr, nullptr, "10:00:00.000" },              // no rate: the clock itself
        { 1728072960, "25/1", "NDF", "10:00:01:13" },                  // 1.52 s in
        { 2882880, "30000/1001", "NDF", "00:01:00:00" },               // frame 1800
        { 2882880, "30000/1001", "DF", "00:01:00;02" },                // frame 1800 again
        { 2881279, "30000/1001", "DF", "00:00:59;29" },                // frame 1799
        { 28799972, "30000/1001", "DF", "00:10:00;00" },               // frame 17982: no drop
        { 1727998272, "30000/1001", "DF", "10:00:00;00" },             // frame 1078920
        { 2882880, "60000/1001", "DF", "00:01:00;04" },                // frame 3600 at 59.94
        { 1728000000, "24000/1001", "NDF", "09:59:24:00" },            // 23.976 runs behind
        { 1728000000, "0/0", "NDF", "10:00:00.000" },                  // a rate that is none
    };

    for (const auto& c : cases)
    {
        juce::String elements;

        if (c.rate != nullptr)
            elements << "<TIMECODE_RATE>" << c.rate << "</TIMECODE_RATE><TIMECODE_FLAG>" << c.flag << "</TIMECODE_FLAG>";

        const auto metadata = decode::TakeMetadata::fromChunks (takeChunks (c.timeReference, elements), 48000.0);
        EXPECT_EQ (metadata.timecodeAt (0.0), c.expected) << c.timeReference << " at " << (c.rate != nullptr ? c.rate : "no rate");
    }

    EXPECT_EQ (decode::TakeMetadata::fromChunks ({}, 48000.0).timecodeAt (0.0), "") << "no bext, no timecode";
}

TEST (TakeMetadataFigures, soundReportFieldsReadAsTheRecordistTypedThem)
{
    const auto metadata = decode::TakeMetadata::fromChunks (
        takeChunks (0, "<SCENE> 12A </SCENE><TAKE>3</TAKE><TAPE>DAY&#32;2</TAPE>"
                       "<NOTE>fish &amp; chips &lt;b&gt; caf&#233; &#x2013; &amp;lt; &quot;wind&quot; &apos;n&apos;</NOTE>"),
        48000.0);

    EXPECT_EQ (metadata.scene, "12A");
    EXPECT_EQ (metadata.take, "3");
    EXPECT_EQ (metadata.tape, "DAY 2");
    EXPECT_EQ (metadata.note, juce::String::fromUTF8 ("fish & chips <b> caf\xc3\xa9 \xe2\x80\x93 &lt; \"wind\" 'n'"));

    // A field that holds markup, or is never closed, is left out rather than misread.
    const auto malformed =
        decode::TakeMetadata::fromChunks (takeChunks (0, "<SCENE>12<B>x</B></SCENE><TAKE>3"), 48000.0);
    EXPECT_EQ (malformed.scene, "");
    EXPECT_EQ (malformed.take, "");
}
