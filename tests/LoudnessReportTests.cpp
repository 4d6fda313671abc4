// SPDX-License-Identifier: GPL-3.0-or-later
// The loudness a report gives, read from the decoder's own CSV: EBU's test signals for loudness
// meters (Tech 3341) and loudness range (Tech 3342), made here from their definitions, and
// ffmpeg's own meter reading our output.
#include "DecoderFixture.h"

namespace
{
    using namespace tervane::testing;

    /** A stretch of a stereo tone, the same in L and R, at a peak level in dBFS; silence when
        the level is empty. */
    struct Segment
    {
        double seconds;
        std::optional<double> decibels;
    };

    /** A left/right pair as the mid/side file that decodes to it at unity: M = (L + R) / 2,
        S = (L - R) / 2, in more channels where the pair is not on the first two. */
    juce::AudioBuffer<float> asMidSide (const juce::AudioBuffer<float>& leftRight, int midChannel = 0,
                                        int numChannels = 2)
    {
        juce::AudioBuffer<float> ms (numChannels, leftRight.getNumSamples());
        ms.clear();

        for (int i = 0; i < leftRight.getNumSamples(); ++i)
        {
            const auto l = leftRight.getSample (0, i), r = leftRight.getSample (1, i);
            ms.setSample (midChannel, i, 0.5f * (l + r));
            ms.setSample (midChannel + 1, i, 0.5f * (l - r));
        }

        // Other tracks are loud, so that reading the wrong ones shows.
        for (int channel = 0; channel < numChannels; ++channel)
            if (channel != midChannel && channel != midChannel + 1)
                for (int i = 0; i < ms.getNumSamples(); ++i)
                    ms.setSample (channel, i, 0.9f * std::sin (0.01f * (float) (i * (channel + 1))));

        return ms;
    }

    juce::AudioBuffer<float> tone (const std::vector<Segment>& segments, double rate = 48000.0,
                                   double frequency = 1000.0)
    {
        int64_t total = 0;

        for (const auto& s : segments)
            total += (int64_t) std::llround (s.seconds * rate);

        juce::AudioBuffer<float> lr (2, (int) total);
        int64_t i = 0;

        for (const auto& s : segments)
        {
            const auto gain = s.decibels.has_value() ? std::pow (10.0, *s.decibels / 20.0) : 0.0;

            for (const auto end = i + (int64_t) std::llround (s.seconds * rate); i < end; ++i)
            {
                const auto value =
                    (float) (gain * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate));
                lr.setSample (0, (int) i, value);
                lr.setSample (1, (int) i, value);
            }
        }

        return lr;
    }

    /** One second of a sine at a fraction of the rate, starting at a phase in degrees: its true
        peak is its amplitude, its samples fall short of it. It fades in and out over 20 ms, since
        a tone that starts at full amplitude really does overshoot between its first samples. */
    juce::AudioBuffer<float> truePeakSignal (double fraction, double phaseDegrees, double amplitude)
    {
        juce::AudioBuffer<float> lr (2, 48000);
        const auto fade = 960;

        for (int i = 0; i < lr.getNumSamples(); ++i)
        {
            const auto edge = std::min (i, lr.getNumSamples() - 1 - i);
            const auto envelope =
                edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge / fade);
            const auto value = (float) (envelope * amplitude
                                        * std::sin (2.0 * juce::MathConstants<double>::pi * fraction * i
                                                    + phaseDegrees * juce::MathConstants<double>::pi / 180.0));
            lr.setSample (0, i, value);
            lr.setSample (1, i, value);
        }

        return lr;
    }

    /** A burst of tone alone in silence: one second before it, plus an offset that no 100 ms
        step of a meter lines up with, and one second after. */
    juce::AudioBuffer<float> burst (double seconds, double offset)
    {
        return tone ({ { 1.0 + offset, {} }, { seconds, -23.0 }, { 1.0, {} } });
    }

    /** What one column should read: a figure within its tolerance, or the not-measured token. */
    struct Expect
    {
        const char* column;
        std::optional<double> value;
        double below = 0.1, above = 0.1;
    };

    struct Row
    {
        juce::String name;
        juce::AudioBuffer<float> leftRight;
        std::vector<Expect> expected;
        double rate = 48000.0;
    };

    const Expect integrated (double v)
    {
        return { "integrated_lufs", v };
    }
    const Expect range (double v)
    {
        return { "loudness_range_lu", v, 1.0, 1.0 };
    }
    const Expect truePeak (double v)
    {
        return { "true_peak_left_dbtp", v, 0.4, 0.2 };
    }
} // namespace

TEST_F (DecoderFixture, reportMeetsEbuLoudnessAndTruePeakTestSignals)
{
    std::vector<Row> rows{
        { "3341-1",
          tone ({ { 20.0, -23.0 } }),
          { integrated (-23.0), { "max_momentary_lufs", -23.0 }, { "max_short_term_lufs", -23.0 } } },
        { "3341-2",
          tone ({ { 20.0, -33.0 } }),
          { integrated (-33.0), { "max_momentary_lufs", -33.0 }, { "max_short_term_lufs", -33.0 } } },
        { "3341-3", tone ({ { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }), { integrated (-23.0) } },
        { "3341-4",
          tone ({ { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }),
          { integrated (-23.0) } },
        { "3341-5", tone ({ { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }), { integrated (-23.0) } },
        { "3342-1", tone ({ { 20.0, -20.0 }, { 20.0, -30.0 } }), { range (10.0) } },
        { "3342-2", tone ({ { 20.0, -20.0 }, { 20.0, -15.0 } }), { range (5.0) } },
        { "3342-3", tone ({ { 20.0, -40.0 }, { 20.0, -20.0 } }), { range (20.0) } },
        { "3342-4",
          tone ({ { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }),
          { range (15.0) } },
        // True peaks between the samples: at a quarter, a sixth and an eighth of the rate.
        { "3341-tp-fs4",
          truePeakSignal (0.25, 45.0, 0.5),
          { truePeak (-6.02), { "peak_left_dbfs", -9.03, 0.01, 0.01 } } },
        { "3341-tp-fs6",
          truePeakSignal (1.0 / 6.0, 60.0, 0.5),
          { truePeak (-6.02), { "peak_left_dbfs", -7.27, 0.01, 0.01 } } },
        { "3341-tp-fs8",
          truePeakSignal (0.125, 67.5, 0.5),
          { truePeak (-6.02), { "peak_left_dbfs", -6.71, 0.01, 0.01 } } },
        { "3341-tp-over",
          truePeakSignal (0.25, 45.0, std::sqrt (2.0)),
          { truePeak (3.01), { "peak_left_dbfs", 0.0, 0.01, 0.01 } } },
        // Nothing to measure: silence, and a take too short for one gating block.
        { "silence",
          tone ({ { 5.0, {} } }),
          { { "integrated_lufs", {} },
            { "loudness_range_lu", {} },
            { "max_momentary_lufs", {} },
            { "true_peak_left_dbtp", {} } } },
        { "short",
          tone ({ { 0.3, -23.0 } }),
          { { "integrated_lufs", {} },
            { "max_momentary_lufs", {} },
            { "max_short_term_lufs", {} },
            truePeak (-23.0) } },
        { "short-term-range",
          tone ({ { 2.0, -23.0 } }),
          { integrated (-23.0), { "max_short_term_lufs", {} }, { "loudness_range_lu", {} } } },
        // Higher rates, where the true peak is oversampled less or not at all.
        { "96k",
          tone ({ { 20.0, -23.0 } }, 96000.0),
          { integrated (-23.0), { "max_momentary_lufs", -23.0 } },
          96000.0 },
        { "192k", tone ({ { 10.0, -23.0 } }, 192000.0), { integrated (-23.0) }, 192000.0 },
    };

    // The loudest window, wherever the burst falls against a meter's steps.
    for (const auto offset : { 0.0, 0.013, 0.037, 0.061, 0.089 })
    {
        rows.push_back (
            { "3341-10-" + juce::String (offset, 3), burst (3.0, offset), { { "max_short_term_lufs", -23.0 } } });
        rows.push_back (
            { "3341-13-" + juce::String (offset, 3), burst (0.4, offset), { { "max_momentary_lufs", -23.0 } } });
    }

    juce::StringArray arguments{ "--quiet",   "--mid",     "0",
                                 "--side",    "0",         "--bits",
                                 "16",        "--report",  path ("report.csv"),
                                 "--out-dir", path ("out") };
    ASSERT_TRUE (folder.getChildFile ("out").createDirectory());

    for (const auto& row : rows)
    {
        ASSERT_TRUE (writeAudio (folder.getChildFile (row.name + ".wav"), asMidSide (row.leftRight), 32, row.rate));
        arguments.add (path (row.name + ".wav"));
    }

    // A polyphonic take whose pair is on tracks 3 and 4, decoded on its own.
    ASSERT_TRUE (writeAudio (folder.getChildFile ("poly.wav"), asMidSide (tone ({ { 20.0, -23.0 } }), 2, 4), 32));
    const auto poly = runDecoder (
        { "--quiet", "--channels", "3,4", "--report", path ("poly.csv"), path ("poly.wav"), path ("out/poly.wav") },
        folder);
    ASSERT_EQ (poly.exitCode, 0) << poly.err;
    rows.push_back ({ "poly", {}, { integrated (-23.0), truePeak (-23.0), { "side_minus_mid_db", {} } } });

    const auto run = runDecoder (arguments, folder);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    auto report = readReport (folder.getChildFile ("report.csv"));
    const auto polyReport = readReport (folder.getChildFile ("poly.csv"));
    ASSERT_EQ (report.size(), rows.size() - 1);
    ASSERT_EQ (polyReport.size(), 1u);
    report.push_back (polyReport[0]);

    juce::String table ("row, column, expected, measured\n");

    for (size_t r = 0; r < rows.size(); ++r)
    {
        auto& fields = report[r];
        EXPECT_EQ (fields["input"], path (rows[r].name + ".wav"));

        for (const auto& e : rows[r].expected)
        {
            const auto measured = fields[e.column];
            table << rows[r].name << ", " << e.column << ", " << (e.value ? juce::String (*e.value, 2) : "n/a") << ", "
                  << measured << "\n";

            if (! e.value.has_value())
            {
                EXPECT_EQ (measured, "n/a") << rows[r].name << " " << e.column;
                continue;
            }

            ASSERT_TRUE (measured.containsOnly ("+-.0123456789") && measured.isNotEmpty())
                << rows[r].name << " " << e.column << ": " << measured;
            EXPECT_GE (measured.getDoubleValue(), *e.value - e.below) << rows[r].name << " " << e.column;
            EXPECT_LE (measured.getDoubleValue(), *e.value + e.above) << rows[r].name << " " << e.column;
        }
    }

    EXPECT_EQ (report[16]["true_peak_oversampling"], "2x") << "96 kHz";
    EXPECT_EQ (report[17]["true_peak_oversampling"], "1x") << "192 kHz";
    EXPECT_EQ (report[0]["true_peak_oversampling"], "4x") << "48 kHz";

    // The table as measured, for a person to read in the test's log.
    std::cout << table;
}

TEST_F (DecoderFixture, reportAgreesWithFfmpegsLoudnessMeterOnTheOutput)
{
    // Programme-like material: noise with its top end rolled off, in stretches of changing
    // level over a quiet bed, partly common to both channels, with a few peaks near full scale.
    juce::Random random (7);
    juce::AudioBuffer<float> lr (2, 48000 * 30);
    float smoothed[3] = {};

    for (int i = 0; i < lr.getNumSamples(); ++i)
    {
        const auto second = i / 48000;
        const auto level = second % 5 == 4 ? 0.01f : 0.15f + 0.12f * (float) (second % 3);

        for (auto& s : smoothed)
            s += 0.3f * ((random.nextFloat() - 0.5f) - s);

        lr.setSample (0, i, level * (smoothed[0] + 0.6f * smoothed[1]) + (i % 96000 == 500 ? 0.85f : 0.0f));
        lr.setSample (1, i, level * (smoothed[0] + 0.6f * smoothed[2]));
    }

    ASSERT_TRUE (writeAudio (folder.getChildFile ("noise.wav"), asMidSide (lr), 32));
    const auto run =
        runDecoder ({ "--quiet", "--report", path ("report.csv"), path ("noise.wav"), path ("noise-lr.wav") }, folder);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto report = readReport (folder.getChildFile ("report.csv"));
    ASSERT_EQ (report.size(), 1u);

    auto last = ffmpegLoudness (folder.getChildFile ("noise-lr.wav"));
    ASSERT_TRUE (last.count ("I") == 1 && last.count ("true_peaks_ch0") == 1 && last.count ("true_peaks_ch1") == 1);
    auto fields = report[0];
    EXPECT_NEAR (fields["integrated_lufs"].getDoubleValue(), last["I"], 0.05);
    EXPECT_NEAR (fields["true_peak_left_dbtp"].getDoubleValue(), 20.0 * std::log10 (last["true_peaks_ch0"]), 0.2);
    EXPECT_NEAR (fields["true_peak_right_dbtp"].getDoubleValue(), 20.0 * std::log10 (last["true_peaks_ch1"]), 0.2);
    EXPECT_NEAR (fields["loudness_range_lu"].getDoubleValue(), last["LRA"], 1.0);
    std::cout << "ours: I " << fields["integrated_lufs"] << ", LRA " << fields["loudness_range_lu"] << ", TP "
              << fields["true_peak_left_dbtp"] << " / " << fields["true_peak_right_dbtp"] << "\nffmpeg: I " << last["I"]
              << ", LRA " << last["LRA"] << ", TP " << 20.0 * std::log10 (last["true_peaks_ch0"]) << " / "
              << 20.0 * std::log10 (last["true_peaks_ch1"]) << std::endl;
}

TEST_F (DecoderFixture, reportMeasuresTheFileAsWrittenWhenTheDecodeGoesBeyondFullScale)
{
    // Drums-like material, loud noise bursts over a bed, decoded 6 dB up: far beyond full scale,
    // which a file of integers clips. Its loudness and true peak are those of the file as any
    // meter reads it; its overs still say how far the decode went.
    juce::Random random (3);
    juce::AudioBuffer<float> lr (2, 48000 * 12);
    float smoothed[2] = {};

    for (int i = 0; i < lr.getNumSamples(); ++i)
    {
        const auto hit = std::exp (-(float) (i % 12000) / 2500.0f);

        for (auto& s : smoothed)
            s += 0.3f * ((random.nextFloat() - 0.5f) - s);

        lr.setSample (0, i, (0.2f + 6.0f * hit) * smoothed[0]);
        lr.setSample (1, i, (0.2f + 6.0f * hit) * (0.7f * smoothed[0] + 0.3f * smoothed[1]));
    }

    ASSERT_TRUE (writeAudio (folder.getChildFile ("drums.wav"), asMidSide (lr), 32));
    std::map<juce::String, std::map<juce::String, juce::String>> reports;

    for (const juce::String bits : { "24", "16", "32f" })
    {
        const auto run = runDecoder ({ "--quiet", "--mid", "+6", "--side", "+6", "--bits", bits, "--report", path ("drums-" + bits + ".csv"),
                                       path ("drums.wav"), path ("drums-" + bits + "-lr.wav") },
                                     folder);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto report = readReport (folder.getChildFile ("drums-" + bits + ".csv"));
        ASSERT_EQ (report.size(), 1u);
        reports[bits] = report[0];

        const auto ffmpeg = ffmpegLoudness (folder.getChildFile ("drums-" + bits + "-lr.wav"));
        ASSERT_EQ (ffmpeg.count ("I"), 1u) << bits;
        const auto truePeak = 20.0 * std::log10 (std::max (ffmpeg.at ("true_peaks_ch0"), ffmpeg.at ("true_peaks_ch1")));
        const auto& fields = reports[bits];
        EXPECT_NEAR (fields.at ("integrated_lufs").getDoubleValue(), ffmpeg.at ("I"), 0.1) << bits;
        EXPECT_NEAR (std::max (fields.at ("true_peak_left_dbtp").getDoubleValue(), fields.at ("true_peak_right_dbtp").getDoubleValue()),
                     truePeak, 0.2)
            << bits;

        // How far beyond full scale the decode went, whatever the file holds.
        EXPECT_GT (fields.at ("samples_beyond_full_scale").getIntValue(), 10000) << bits;
        EXPECT_GT (fields.at ("peak_left_dbfs").getDoubleValue(), 3.0) << bits;
        std::cout << bits << "-bit: ours I " << fields.at ("integrated_lufs") << ", TP " << fields.at ("true_peak_left_dbtp") << " / "
                  << fields.at ("true_peak_right_dbtp") << "; ffmpeg I " << ffmpeg.at ("I") << ", TP " << truePeak << std::endl;
    }

    // Floats keep what integers clip: the figures of the file differ, as they should.
    EXPECT_GT (reports["32f"]["integrated_lufs"].getDoubleValue() - reports["24"]["integrated_lufs"].getDoubleValue(), 0.5);
    EXPECT_GT (reports["32f"]["true_peak_left_dbtp"].getDoubleValue() - reports["24"]["true_peak_left_dbtp"].getDoubleValue(), 2.0);
}
