// SPDX-License-Identifier: GPL-3.0-or-later
// A day of location recording through tervane-decode: polyphonic takes, mono pairs, Side of the
// wrong polarity, parallel jobs, and the report by which a recordist judges the Side level.
#include "DecoderFixture.h"

namespace
{
    using namespace tervane::testing;

    /** A recorder's polyphonic take: a boom and a lavalier, then the M/S pair on tracks 3 and 4. */
    juce::AudioBuffer<float> polyphonicTake (const juce::AudioBuffer<float>& ms)
    {
        // Four tracks: noise on track 1, a sine on track 2, Mid on 3 and Side on 4, which is why
        // the decoder is given --channels 3,4, counted from 1.
        juce::AudioBuffer<float> poly (4, ms.getNumSamples());
        // A fixed seed makes the noise track the same on every run, so outputs can be compared
        // exactly.
        juce::Random random (4);

        for (int i = 0; i < ms.getNumSamples(); ++i)
        {
            poly.setSample (0, i, 0.3f * (random.nextFloat() - 0.5f));
            poly.setSample (1, i, 0.2f * std::sin (0.05f * (float) i));
            poly.setSample (2, i, ms.getSample (0, i));
            poly.setSample (3, i, ms.getSample (1, i));
        }

        return poly;
    }

    juce::AudioBuffer<float> channel (const juce::AudioBuffer<float>& source, int index)
    {
        // Copies one channel into a one-channel buffer, from which the mono pair files are
        // written.
        juce::AudioBuffer<float> mono (1, source.getNumSamples());
        mono.copyFrom (0, 0, source, index, 0, source.getNumSamples());
        return mono;
    }

    /** Noise with a level of its own for each channel, the same seed every run. */
    juce::AudioBuffer<float> noise (int frames, float midLevel, float sideLevel, int seed)
    {
        // Each channel is uniform noise in the range of plus or minus its level, drawn Mid then
        // Side for each frame from one generator, so the seed fixes both. A level of 0 makes that
        // channel silent.
        juce::AudioBuffer<float> ms (2, frames);
        juce::Random random (seed);

        for (int i = 0; i < frames; ++i)
        {
            ms.setSample (0, i, midLevel * (random.nextFloat() * 2.0f - 1.0f));
            ms.setSample (1, i, sideLevel * (random.nextFloat() * 2.0f - 1.0f));
        }

        return ms;
    }

    using FieldTakes = DecoderFixture;
}

TEST_F (FieldTakes, everyLayoutOfATakeDecodesToTheSameFile)
{
    // One Mid/Side take written three ways: a stereo pair, tracks 3 and 4 of a four-track take,
    // and two mono files with the Side named by --side-file.
    const auto ms = makeMidSide (4001);
    ASSERT_TRUE (writeAudio (folder.getChildFile ("pair.wav"), ms, 24));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("poly.wav"), polyphonicTake (ms), 24));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("take_Tr1.wav"), channel (ms, 0), 24));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("take_Tr2.wav"), channel (ms, 1), 24));

    const juce::StringArray runs[] = {
        { path ("pair.wav"), path ("from-pair.wav") },
        { "--channels", "3,4", path ("poly.wav"), path ("from-poly.wav") },
        { "--side-file", path ("take_Tr2.wav"), path ("take_Tr1.wav"), path ("from-mono.wav") },
    };

    // The loop variable is a copy, so adding the options leaves runs unchanged; every layout is
    // decoded with the same Side setting.
    for (auto arguments : runs)
    {
        arguments.addArray ({ "--side", "-4", "--quiet" });
        const auto run = runDecoder (arguments, folder);
        ASSERT_EQ (run.exitCode, 0) << arguments.joinIntoString (" ") << ": " << run.err;
        // With --quiet, a successful run writes nothing to the error stream.
        EXPECT_EQ (run.err, "");
    }

    // contentOf compares whole files, so the three outputs must agree byte for byte, headers
    // included.
    const auto expected = contentOf (folder.getChildFile ("from-pair.wav"));
    EXPECT_EQ (contentOf (folder.getChildFile ("from-poly.wav")), expected) << "tracks 3 and 4 of a polyphonic take";
    EXPECT_EQ (contentOf (folder.getChildFile ("from-mono.wav")), expected) << "a pair of mono files";
}

TEST_F (FieldTakes, monoFilesOfDifferentLengthsDecodeTheShorterWithAWarning)
{
    const auto ms = makeMidSide (3000);
    auto side = channel (ms, 1);
    // Passing true keeps the existing samples, so the Side file holds the first 2500 frames of the
    // take's Side.
    side.setSize (1, 2500, true);
    ASSERT_TRUE (writeAudio (folder.getChildFile ("mid.wav"), channel (ms, 0), 16));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("side.wav"), side, 16));

    const auto run = runDecoder ({ "--quiet", "--side-file", path ("side.wav"), path ("mid.wav"), path ("out.wav") }, folder);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The warning names both files and their lengths, and the run still exits with 0.
    EXPECT_EQ (run.err, "tervane-decode: " + path ("mid.wav") + " holds 3000 frames, " + path ("side.wav")
                            + " 2500; decoded the shorter length, 2500\n");
    EXPECT_EQ (readAudio (folder.getChildFile ("out.wav")).buffer.getNumSamples(), 2500);
}

TEST_F (FieldTakes, invertingTheSideExchangesLeftAndRightBitForBit)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), makeMidSide (2048), 32));
    // The two runs differ only in --invert-side; both are written at 32 bits.
    ASSERT_EQ (runDecoder ({ "--quiet", "--side", "-2", path ("in.wav"), path ("plain.wav") }, folder).exitCode, 0);
    ASSERT_EQ (runDecoder ({ "--quiet", "--side", "-2", "--invert-side", path ("in.wav"), path ("inverted.wav") }, folder).exitCode, 0);

    const auto plain = readAudio (folder.getChildFile ("plain.wav")).buffer;
    const auto inverted = readAudio (folder.getChildFile ("inverted.wav")).buffer;
    ASSERT_EQ (plain.getNumSamples(), inverted.getNumSamples());

    // Left of the inverted output must equal right of the plain one exactly, and the other way
    // round; ASSERT stops at the first frame that differs.
    for (int i = 0; i < plain.getNumSamples(); ++i)
    {
        ASSERT_EQ (inverted.getSample (0, i), plain.getSample (1, i)) << i;
        ASSERT_EQ (inverted.getSample (1, i), plain.getSample (0, i)) << i;
    }
}

TEST_F (FieldTakes, parallelJobsWriteTheSameFilesAndSayTheSameInTheSameOrder)
{
    juce::StringArray inputs;

    for (int i = 0; i < 5; ++i)
    {
        // Five takes: take3 is AIFF, take2 is at 44100 Hz, lengths run from 20000 to 48000 frames,
        // and the Side level is 0.1 times the index, so take0 has a silent Side.
        const auto name = "take" + juce::String (i) + (i == 3 ? ".aiff" : ".wav");
        ASSERT_TRUE (writeAudio (folder.getChildFile (name), noise (20000 + 7000 * i, 0.5f, 0.1f * (float) i, i), 24,
                                 i == 2 ? 44100.0 : 48000.0));
        inputs.add (path (name));
    }

    juce::MemoryBlock firstOutputs[5];
    juce::String firstSummary;

    // Decoded once with one job and once with two, each pass into its own folder.
    for (const auto* jobs : { "1", "2" })
    {
        const auto out = folder.getChildFile (juce::String ("jobs") + jobs);
        ASSERT_TRUE (out.createDirectory());
        auto arguments = inputs;
        arguments.addArray ({ "--jobs", jobs, "--out-dir", out.getFullPathName() });
        const auto run = runDecoder (arguments, folder);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        // The folder path differs between the passes, so it becomes "OUT" before the summaries are
        // compared.
        const auto summary = run.out.replace (out.getFullPathName(), "OUT");

        for (int i = 0; i < 5; ++i)
        {
            // Each output keeps its input's file name inside --out-dir.
            const auto output = contentOf (out.getChildFile (juce::File (inputs[i]).getFileName()));

            // The first pass records each output; the second pass must match it byte for byte.
            if (juce::String (jobs) == "1")
                firstOutputs[i] = output;
            else
                EXPECT_EQ (output, firstOutputs[i]) << inputs[i];
        }

        if (juce::String (jobs) == "1")
            firstSummary = summary;
        else
            EXPECT_EQ (summary, firstSummary);
    }

    // Even with two jobs, the summary lists the takes in the order they were given.
    EXPECT_TRUE (firstSummary.indexOf ("take0") < firstSummary.indexOf ("take1")
                 && firstSummary.indexOf ("take3") < firstSummary.indexOf ("take4")) << firstSummary;
}

TEST_F (FieldTakes, theReportGivesTheFiguresThatJudgeTheSideLevel)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> ms;
    };

    // Each take is 48000 frames, which the report gives as 48000 Hz and a duration of 1.000 s.
    const Case cases[] = {
        { "side-silent.wav", noise (48000, 0.5f, 0.0f, 1) },
        { "mid-silent.wav", noise (48000, 0.0f, 0.5f, 2) },
        { "independent.wav", noise (48000, 0.4f, 0.4f, 3) },
    };

    juce::StringArray arguments { "--quiet", "--report", path ("report.csv"), "--out-dir", path ("out") };
    ASSERT_TRUE (folder.getChildFile ("out").createDirectory());

    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeAudio (folder.getChildFile (c.name), c.ms, 32));
        arguments.add (path (c.name));
    }

    const auto run = runDecoder (arguments, folder);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // trim drops the final line break, so the header plus three rows makes 4 lines.
    const auto lines = juce::StringArray::fromLines (folder.getChildFile ("report.csv").loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 4) << lines.joinIntoString ("\n");
    // The columns a script reads keep their names and places; new ones come after them.
    EXPECT_TRUE (lines[0].startsWith ("input,output,sample_rate,frames,duration_s,mid_db,side_db,peak_left_dbfs,peak_right_dbfs,"
                                      "samples_beyond_full_scale,correlation,mono_compatibility_db,warnings,"))
        << lines[0];

    // Fields are split at commas with '"' as the quote, so a quoted field that contains commas
    // stays one field.
    const auto fieldsOf = [&] (int row) { return juce::StringArray::fromTokens (lines[row], ",", "\""); };

    for (int row = 1; row <= 3; ++row)
    {
        const auto fields = fieldsOf (row);
        // Each row has 28 fields: the 13 named in the header check above, then the others.
        ASSERT_EQ (fields.size(), 28) << lines[row];
        EXPECT_EQ (fields[0], path (cases[row - 1].name));
        EXPECT_EQ (fields[1], path ("out/" + juce::String (cases[row - 1].name)));
        EXPECT_EQ (fields[2], "48000");
        EXPECT_EQ (fields[3], "48000");
        EXPECT_EQ (fields[4], "1.000");
        EXPECT_EQ (fields[5], "0.00");
        EXPECT_EQ (fields[6], "0.00");
        EXPECT_EQ (fields[9], "0");
    }

    // Correlation comes out +1, -1 and near 0 for the three takes; mono compatibility comes out 0,
    // -inf and about -3 dB.
    EXPECT_EQ (fieldsOf (1)[10], "+1.000") << "Side silent: left and right are the same";
    EXPECT_EQ (fieldsOf (1)[11], "0.00") << "Side silent: mono loses nothing";
    EXPECT_EQ (fieldsOf (2)[10], "-1.000") << "Mid silent: left and right are opposed";
    EXPECT_EQ (fieldsOf (2)[11], "-inf") << "Mid silent: mono cancels out";
    EXPECT_LT (std::abs (fieldsOf (3)[10].getDoubleValue()), 0.03) << "independent Mid and Side of equal level";
    EXPECT_NEAR (fieldsOf (3)[11].getDoubleValue(), -3.0, 0.2) << "independent Mid and Side of equal level";

    // Side against Mid: nothing to set against a silent side, and level with level.
    const auto sideMinusMid = [&] (int row) { return readReport (folder.getChildFile ("report.csv"))[(size_t) row - 1]["side_minus_mid_db"]; };
    // With either channel silent there is no ratio to report.
    EXPECT_EQ (sideMinusMid (1), "n/a");
    EXPECT_EQ (sideMinusMid (2), "n/a");
    EXPECT_NEAR (sideMinusMid (3).getDoubleValue(), 0.0, 0.1);
}

TEST_F (FieldTakes, newBadInputsGetAClearMessageAndAnExistingCodeAndLoseNothing)
{
    const auto ms = makeMidSide (1000);
    ASSERT_TRUE (writeAudio (folder.getChildFile ("poly.wav"), polyphonicTake (ms), 24));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("mid.wav"), channel (ms, 0), 24));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("side.wav"), channel (ms, 1), 24));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("side-44k.wav"), channel (ms, 1), 24, 44100.0));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("pair.wav"), ms, 24));
    ASSERT_TRUE (folder.getChildFile ("recordings").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("list.txt").replaceWithText (path ("pair.wav") + "\n"));
    ASSERT_TRUE (folder.getChildFile ("empty.txt").replaceWithText ("\n\n"));

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };

    // Each case gives a description, the arguments, the exit code expected and a message the error
    // stream must contain.
    const Case cases[] = {
        { "a polyphonic take without --channels", { path ("poly.wav"), path ("out.wav") }, 4,
          "poly.wav: has 4 channels; name the Mid and Side channels with --channels M,S" },
        { "a channel beyond the take's", { "--channels", "3,5", path ("poly.wav"), path ("out.wav") }, 4,
          "poly.wav: has 4 channels; --channels asks for channel 5" },
        { "one channel for both", { "--channels", "2,2", path ("poly.wav"), path ("out.wav") }, 2,
          "--channels 2,2 names one channel for both Mid and Side" },
        { "channel 0", { "--channels", "0,1", path ("poly.wav"), path ("out.wav") }, 2,
          "--channels needs the Mid and the Side channel, counted from 1" },
        { "a Side file that is not mono", { "--side-file", path ("pair.wav"), path ("mid.wav"), path ("out.wav") }, 4,
          "pair.wav: has 2 channels; --side-file takes a mono Mid file and a mono Side file" },
        { "a Side file at another rate", { "--side-file", path ("side-44k.wav"), path ("mid.wav"), path ("out.wav") }, 4,
          "side-44k.wav: its sample rate is 44100 Hz, the Mid file's 48000 Hz; they must be the same" },
        { "a Side file with several inputs",
          { "--side-file", path ("side.wav"), path ("mid.wav"), path ("pair.wav"), "--out-dir", path ("outs") }, 2,
          "--side-file takes one pair, a Mid file and a Side file" },
        { "no jobs", { "--jobs", "0", path ("pair.wav"), path ("out.wav") }, 2,
          "--jobs needs a number of files to decode at once" },
        { "a report in a missing folder", { "--report", path ("missing/report.csv"), path ("pair.wav"), path ("out.wav") }, 8,
          "missing/report.csv: the report's folder does not exist" },
        { "a folder as the input", { path ("recordings"), path ("out.wav") }, 3, "recordings: is a folder, not an audio file" },
        { "--force with --skip-existing", { "--force", "--skip-existing", path ("pair.wav"), path ("out.wav") }, 2,
          "--force replaces outputs that exist and --skip-existing leaves them alone; choose one" },
        { "skipping the input itself", { "--skip-existing", path ("pair.wav"), path ("pair.wav") }, 7, "the output is the input" },
        { "--null without a list", { "--null", path ("pair.wav"), path ("out.wav") }, 2,
          "--null tells how the names in a --files-from list end" },
        { "a list without --out-dir", { "--files-from", path ("list.txt"), path ("out.wav") }, 2, "--files-from needs --out-dir DIR" },
        { "a list that is not there", { "--files-from", path ("absent.txt"), "--out-dir", path ("outs") }, 3,
          "absent.txt: cannot read the list of inputs" },
        { "a list of nothing", { "--files-from", path ("empty.txt"), "--out-dir", path ("outs") }, 2, "the list names no inputs" },
        { "standard input into a folder", { "-", "--out-dir", path ("outs") }, 2,
          "standard input (-) has no name to write under in --out-dir; give it an OUTPUT" },
        { "FLAC to standard output", { "--format", "flac", path ("pair.wav"), "-" }, 2, "standard output (-) takes WAV only" },
        { "standard input as half of a pair", { "--side-file", "-", path ("mid.wav"), path ("out.wav") }, 2,
          "--side-file takes two files; standard input cannot be one of them" },
    };

    // A snapshot of the five inputs before any run; after every case each must be unchanged.
    juce::MemoryBlock before[5];
    const char* inputs[] = { "poly.wav", "mid.wav", "side.wav", "side-44k.wav", "pair.wav" };

    for (int i = 0; i < 5; ++i)
        before[i] = contentOf (folder.getChildFile (inputs[i]));

    for (const auto& c : cases)
    {
        const auto run = runDecoder (c.arguments, folder);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.err;
        EXPECT_TRUE (run.err.contains (c.message)) << c.what << ": " << run.err;
        // out.wav is the output named in most cases, and no failing run may leave it behind.
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists()) << c.what;

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (contentOf (folder.getChildFile (inputs[i])), before[i]) << c.what << ": " << inputs[i];
    }
}
