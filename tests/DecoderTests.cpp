// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-decode as a user runs it: real files on disk, the built plug-in, exit codes and messages.
#include "DecoderFixture.h"
#include "processor/PluginConverter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <cmath>
#include <set>
#include <thread>

namespace
{
    using namespace tervane::testing;
}

// Decodes one 32-bit float file under eight settings and requires every output sample to equal,
// bit for bit, the float rounding of the mid/side sum and difference computed in double at the
// levels the plug-in should hold. Input and output are both float, so an extra rounding step or a
// level one float step off fails here.
TEST_F (DecoderFixture, floatFilesDecodeBitForBitAtEveryLevelProgramAndBlockSize)
{
    // 3001 samples leave a partial last block at both sizes used here: 7 × 428 = 2996 leaves 5,
    // and 4096 exceeds the whole file.
    const auto ms = makeMidSide (3001);
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), ms, 32));

    // The levels the plug-in ends up holding: a level handed over by the host arrives as a float,
    // and a float equal to what the plug-in already holds changes nothing (0 dB stays exact).
    const auto viaHost = [] (double decibels) { return (double) (float) DecibelsToValue (decibels); };
    // The parameter value both levels hold when no option changes them: the first case expects it
    // for both, and the Mono program keeps Mid at it.
    const auto unity = 80.0 / 92.0;

    // Each case gives decoder options and the two parameter values, from 0 to 1, that the output
    // must reflect. +12 dB and -80 dB land on 1.0 and 0.0, the ends of the scale (the bad-input
    // test refuses +13 and -81), and "-inf" also gives 0.0. A program can be named ("Mono", "150
    // deg.") or numbered ("3"), and a --mid after --program replaces that program's Mid while its
    // Side stays, as the last case expects.
    struct Case { juce::StringArray options; double midValue, sideValue; };
    const Case cases[] = {
        { {}, unity, unity },
        { { "--mid", "-6", "--side", "+3.5" }, viaHost (-6.0), viaHost (3.5) },
        { { "--mid", "-inf" }, 0.0, unity },
        { { "--side", "-inf", "--block", "7" }, unity, 0.0 },
        { { "--mid", "12", "--side", "-80", "--block", "4096" }, 1.0, 0.0 },
        { { "--program", "Mono" }, unity, 0.0 },
        { { "--program", "3", "--block", "1" }, unity, viaHost (-12.0) },
        { { "--program", "150 deg.", "--mid", "-3" }, viaHost (-3.0), viaHost (6.0) },
    };

    for (const auto& c : cases)
    {
        // Options come first, then input and output; --force lets each case overwrite the out.wav
        // of the case before.
        auto arguments = c.options;
        arguments.addArray ({ path ("in.wav"), path ("out.wav"), "--force", "--quiet" });
        const auto run = runDecoder (arguments, folder);
        // The failing case's options and the decoder's stderr are printed together, so the message
        // shows which setting broke.
        ASSERT_EQ (run.exitCode, 0) << c.options.joinIntoString (" ") << run.err;

        const auto decoded = readAudio (folder.getChildFile ("out.wav"));
        ASSERT_TRUE (decoded.isFloat);
        ASSERT_EQ (decoded.buffer.getNumSamples(), ms.getNumSamples());

        // The gains come from the expected parameter values through the same value-to-decibels and
        // decibels-to-gain steps, done in double.
        const auto gM = DecibelsToGain (ValueToDecibels (c.midValue));
        const auto gS = DecibelsToGain (ValueToDecibels (c.sideValue));

        for (int i = 0; i < ms.getNumSamples(); ++i)
        {
            // Channel 0 holds Mid and channel 1 Side, as makeMidSide writes them.
            const auto m = (double) ms.getSample (0, i), s = (double) ms.getSample (1, i);
            ASSERT_EQ (decoded.buffer.getSample (0, i), (float) (m * gM + s * gS)) << c.options.joinIntoString (" ") << " sample " << i;
            ASSERT_EQ (decoded.buffer.getSample (1, i), (float) (m * gM - s * gS)) << c.options.joinIntoString (" ") << " sample " << i;
        }
    }
}

// Runs each decode once through the default plug-in and once through the LV2 bundle named with
// --plugin, then requires the two WAV files to match byte for byte, headers included.
TEST_F (DecoderFixture, theLv2BundleDecodesExactlyAsTheVst3)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), makeMidSide (5000), 32));
    // --plugin takes the bundle, which is the folder holding the LV2 binary.
    const auto lv2Bundle = juce::File (TERVANE_LV2_BINARY).getParentDirectory().getFullPathName();

    for (const juce::StringArray levels : { juce::StringArray { "--mid", "-4.5", "--side", "7" },
                                            juce::StringArray { "--program", "30 deg." } })
    {
        auto viaVst3 = levels;
        viaVst3.addArray ({ path ("in.wav"), path ("vst3.wav"), "--force", "--quiet" });
        auto viaLv2 = levels;
        viaLv2.addArray ({ "--plugin", lv2Bundle, path ("in.wav"), path ("lv2.wav"), "--force", "--quiet" });

        ASSERT_EQ (runDecoder (viaVst3, folder).exitCode, 0);
        const auto lv2Run = runDecoder (viaLv2, folder);
        ASSERT_EQ (lv2Run.exitCode, 0) << lv2Run.err;

        juce::MemoryBlock vst3Bytes, lv2Bytes;
        folder.getChildFile ("vst3.wav").loadFileAsData (vst3Bytes);
        folder.getChildFile ("lv2.wav").loadFileAsData (lv2Bytes);
        EXPECT_EQ (vst3Bytes, lv2Bytes) << levels.joinIntoString (" ");
    }
}

#ifdef TERVANE_DRIFTING_VST3_BINARY
// Decoding the longer file must fail with exit code 5 and the message about moved levels. Nothing
// of it may stay beside the inputs: neither long-LR.wav nor a hidden temporary file.
TEST_F (DecoderFixture, aPlugInThatMovesItsLevelsDuringAFileFailsThatFileAndWritesNothing)
{
    // .../TervaneDrifting.vst3/Contents/<architecture>/TervaneDrifting.so
    const auto drifting = juce::File (TERVANE_DRIFTING_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();

    // It moves its Mid level two seconds into the audio: a one-second take is decoded whole at the
    // levels asked for, a three-second one would come out partly at other levels.
    ASSERT_TRUE (writeAudio (folder.getChildFile ("short.wav"), makeMidSide (48000), 32));
    // Three seconds at 48 kHz passes the two-second point where the level moves; the short file's
    // 48000 samples are one second.
    ASSERT_TRUE (writeAudio (folder.getChildFile ("long.wav"), makeMidSide (3 * 48000), 32));

    const auto decode = [&] (const char* input, const char* output)
    {
        return runDecoder ({ "--plugin", drifting.getFullPathName(), "--mid", "-3", "--side", "-6",
                             path (input), path (output), "--quiet" }, folder);
    };

    const auto shortRun = decode ("short.wav", "short-LR.wav");
    ASSERT_EQ (shortRun.exitCode, 0) << shortRun.err;
    // The one-second file decodes whole: all 48000 samples are written.
    EXPECT_EQ (readAudio (folder.getChildFile ("short-LR.wav")).buffer.getNumSamples(), 48000);

    const auto longRun = decode ("long.wav", "long-LR.wav");
    EXPECT_EQ (longRun.exitCode, 5);
    EXPECT_TRUE (longRun.err.contains ("levels moved during the decode")) << longRun.err;
    // otherFiles also lists hidden files, so a temporary file left by the failed decode would show
    // here as well.
    EXPECT_EQ (otherFiles ({ "short.wav", "long.wav", "short-LR.wav" }), juce::StringArray()) << "a wrong file was left";
}
#endif

// Each input is written at 44.1 kHz and the output must keep that rate. The format follows the
// output's extension unless --format names one. The depth follows the input unless --bits names
// one or the format cannot hold it: a 32-bit float WAV going to AIFF comes out 24-bit integer.
TEST_F (DecoderFixture, keepsRateFormatAndDepthUnlessToldOtherwise)
{
    const auto ms = makeMidSide (2000);

    struct Case { const char* input; int inputBits; juce::StringArray options; const char* output; const char* format; int bits; bool isFloat; };
    // "32f" asks for float and "32" for 32-bit integer. The last case's output "out" has no
    // extension, so --format alone picks AIFF.
    const Case cases[] = {
        { "in.wav", 24, {}, "out.wav", "WAV file", 24, false },
        { "in.wav", 16, {}, "out.wav", "WAV file", 16, false },
        { "in.aiff", 24, {}, "out.aiff", "AIFF file", 24, false },
        { "in.flac", 16, {}, "out.flac", "FLAC file", 16, false },
        { "in.wav", 24, { "--format", "flac" }, "out.flac", "FLAC file", 24, false },
        { "in.wav", 32, {}, "out.aiff", "AIFF file", 24, false },
        { "in.flac", 24, { "--bits", "32f" }, "out.wav", "WAV file", 32, true },
        { "in.wav", 24, { "--bits", "32" }, "out.wav", "WAV file", 32, false },
        { "in.wav", 24, { "--bits", "16", "--format", "aiff" }, "out", "AIFF file", 16, false },
    };

    for (const auto& c : cases)
    {
        const auto label = juce::String (c.input) + " " + c.options.joinIntoString (" ") + " -> " + c.output;
        ASSERT_TRUE (writeAudio (folder.getChildFile (c.input), ms, c.inputBits, 44100.0)) << label;

        auto arguments = c.options;
        arguments.addArray ({ path (c.input), path (c.output), "--force", "--quiet" });
        const auto run = runDecoder (arguments, folder);
        ASSERT_EQ (run.exitCode, 0) << label << run.err;

        const auto decoded = readAudio (folder.getChildFile (c.output));
        EXPECT_EQ (decoded.format, c.format) << label;
        EXPECT_EQ (decoded.bits, c.bits) << label;
        EXPECT_EQ (decoded.isFloat, c.isFloat) << label;
        EXPECT_EQ (decoded.sampleRate, 44100.0) << label;
        ASSERT_EQ (decoded.buffer.getNumSamples(), 2000) << label;

        // 0 dB: left is M + S, right M - S, to the resolution of the coarser file.
        const auto tolerance = std::min (c.bits, c.inputBits) <= 16 ? 1.0e-4 : 1.0e-6;

        // Every 37th of the 2000 samples is checked.
        for (int i = 0; i < 2000; i += 37)
        {
            // The comparison uses the input as it reads back from disk, already quantised to
            // inputBits, rather than the float buffer that was written.
            const auto input = readAudio (folder.getChildFile (c.input));
            const auto m = input.buffer.getSample (0, i), s = input.buffer.getSample (1, i);
            ASSERT_NEAR (decoded.buffer.getSample (0, i), m + s, tolerance) << label << " sample " << i;
            ASSERT_NEAR (decoded.buffer.getSample (1, i), m - s, tolerance) << label << " sample " << i;
        }
    }
}

// Decodes two files in one run into a folder as FLAC and checks the peak line each file gets on
// stdout.
TEST_F (DecoderFixture, reportsPeaksAndOversAndDecodesBatches)
{
    auto loud = makeMidSide (1000);
    loud.setSample (0, 10, 0.9f);
    // At sample 10, L = M + S = 1.5 and R = M - S = 0.3. 20·log10(1.5) ≈ 3.52 gives "+3.52 dBFS",
    // and 1.5 is the one sample past full scale, since the rest of the material stays below 0.65.
    loud.setSample (1, 10, 0.6f);   // L = 1.5, R = 0.3
    ASSERT_TRUE (writeAudio (folder.getChildFile ("a.wav"), loud, 32));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("b.wav"), makeMidSide (500), 24));
    ASSERT_TRUE (folder.getChildFile ("decoded").createDirectory());

    // The outputs become decoded/a.flac and decoded/b.flac: each input's name with the chosen
    // format's extension.
    const auto run = runDecoder ({ path ("a.wav"), path ("b.wav"), "--out-dir", path ("decoded"), "--format", "flac" }, folder);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("a.flac: peak L +3.52 dBFS")) << run.out;
    EXPECT_TRUE (run.out.contains ("1 samples beyond full scale")) << run.out;
    EXPECT_TRUE (run.out.contains ("b.flac: peak L")) << run.out;
    EXPECT_EQ (readAudio (folder.getChildFile ("decoded/b.flac")).buffer.getNumSamples(), 500);
    EXPECT_TRUE (run.err.isEmpty()) << "no progress bar when stderr is not a terminal: " << run.err;
}

// Each case must fail with its own exit code and message and leave the folder as it was: no new
// files, and existing.wav and in.wav unchanged. The table expects 2 for bad options, 3 for
// unreadable input, 4 for a wrong channel count, 5 for plug-in problems, 6 for an existing output
// without --force, 7 when the output is the input, and 8 when the output folder is missing or a
// file.
TEST_F (DecoderFixture, badInputGetsAClearMessageAndItsOwnExitCodeAndLosesNothing)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), makeMidSide (800), 24));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("mono.wav"), makeMidSide (800, 1), 24));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("three.wav"), makeMidSide (800, 3), 24));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not audio"));
    ASSERT_TRUE (folder.getChildFile ("existing.wav").replaceWithText ("keep me"));
    ASSERT_TRUE (folder.getChildFile ("folder").createDirectory());

    struct Case { const char* what; juce::StringArray arguments; int exitCode; const char* message; };
    const Case cases[] = {
        { "missing input", { path ("nope.wav"), path ("out.wav") }, 3, "no such file" },
        { "not audio", { path ("notes.txt"), path ("out.wav") }, 3, "cannot read it" },
        { "mono input", { path ("mono.wav"), path ("out.wav") }, 4, "has 1 channels" },
        { "three channels", { path ("three.wav"), path ("out.wav") }, 4, "has 3 channels" },
        { "unknown format", { "--format", "mp3", path ("in.wav"), path ("out.wav") }, 2, "--format must be" },
        { "level above the scale", { "--mid", "+13", path ("in.wav"), path ("out.wav") }, 2, "is not a level" },
        { "level below the scale", { "--side", "-81", path ("in.wav"), path ("out.wav") }, 2, "is not a level" },
        { "level not a number", { "--side", "loud", path ("in.wav"), path ("out.wav") }, 2, "is not a level" },
        { "unknown program", { "--program", "Wide", path ("in.wav"), path ("out.wav") }, 2, "unknown program \"Wide\"" },
        { "program number out of range", { "--program", "7", path ("in.wav"), path ("out.wav") }, 2, "not a program number" },
        { "bad block size", { "--block", "0", path ("in.wav"), path ("out.wav") }, 2, "--block needs" },
        { "bits a format cannot hold", { "--bits", "32", path ("in.wav"), path ("out.flac") }, 2, "cannot hold 32-bit" },
        { "unknown option", { "--wide", path ("in.wav"), path ("out.wav") }, 2, "unknown option --wide" },
        { "missing output", { path ("in.wav") }, 2, "need an INPUT and an OUTPUT" },
        { "missing plug-in", { "--plugin", path ("none.vst3"), path ("in.wav"), path ("out.wav") }, 5, "cannot load the plug-in" },
        { "not a plug-in", { "--plugin", path ("folder"), path ("in.wav"), path ("out.wav") }, 5, "not a .vst3 or .lv2 bundle" },
        { "output exists", { path ("in.wav"), path ("existing.wav") }, 6, "exists; use --force" },
        { "output is the input", { path ("in.wav"), path ("in.wav"), "--force" }, 7, "the output is the input" },
        { "output folder missing", { path ("in.wav"), path ("absent/out.wav") }, 8, "the folder does not exist" },
        { "output folder is a file", { path ("in.wav"), path ("notes.txt/out.wav") }, 8, "the folder does not exist" },
    };

    // Every file and folder the test created; otherFiles reports anything else, visible or hidden.
    const juce::StringArray kept { "in.wav", "mono.wav", "three.wav", "notes.txt", "existing.wav", "folder" };
    // Read as text only so it can be compared after each failed run.
    const auto inputBefore = folder.getChildFile ("in.wav").loadFileAsString();

    for (const auto& c : cases)
    {
        const auto run = runDecoder (c.arguments, folder);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << run.err;
        EXPECT_TRUE (run.err.contains (c.message)) << c.what << ": " << run.err;
        EXPECT_EQ (otherFiles (kept), juce::StringArray()) << c.what;
        EXPECT_EQ (folder.getChildFile ("existing.wav").loadFileAsString(), "keep me") << c.what;
        EXPECT_EQ (folder.getChildFile ("in.wav").loadFileAsString(), inputBefore) << c.what;
    }
}

// Each decode is interrupted with Ctrl-C partway through. It must exit with 130 and say
// "interrupted", leave the earlier out.wav untouched, leave no temporary files, and leave the
// batch folder empty.
TEST_F (DecoderFixture, interruptionLeavesNoFileAndKeepsAnExistingOne)
{
    // Long enough that the decode is still running when the signal comes.
    ASSERT_TRUE (writeAudio (folder.getChildFile ("long.wav"), makeMidSide (48000 * 120), 16));
    // A second input, so the batch case has two files to decode at once.
    ASSERT_TRUE (folder.getChildFile ("long.wav").copyFileTo (folder.getChildFile ("long2.wav")));
    const auto batch = folder.getChildFile ("batch");
    ASSERT_TRUE (batch.createDirectory());

    // One file, read on a thread of its own, and two files at once, each decoded on one thread
    // on a machine of two cores. One-frame blocks make the decode slow enough to be caught once
    // every temporary file exists.
    struct Case { juce::StringArray arguments; juce::File outputs; int filesBeingWritten; };
    // In the batch case, --out-dir is the batch folder, so the outputs and their hidden
    // temporaries appear there.
    const Case cases[] = {
        { { path ("long.wav"), path ("out.wav"), "--force", "--block", "1" }, folder, 1 },
        { { path ("long.wav"), path ("long2.wav"), "--out-dir", batch.getFullPathName(), "--jobs", "2", "--block", "1" }, batch, 2 },
    };

    for (const auto& c : cases)
    {
        const auto label = c.arguments.joinIntoString (" ");
        // Rewritten before each case, so the --force case has an existing output that an
        // interrupted decode must not replace.
        ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText ("earlier result"));
        // The signal goes out once the outputs folder holds at least filesBeingWritten hidden
        // files, which is once every output has its temporary file. In the first case that folder
        // is the test folder itself, which has no hidden files of its own.
        const auto writing = [&c] { return c.outputs.findChildFiles (juce::File::findFiles, false, ".*").size() >= c.filesBeingWritten; };
        const auto run = runDecoder (c.arguments, folder, writing);

        EXPECT_EQ (run.exitCode, 130) << label << run.err;
        EXPECT_TRUE (run.err.contains ("interrupted")) << label << run.err;
        EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), "earlier result") << label;
        EXPECT_EQ (otherFiles ({ "long.wav", "long2.wav", "out.wav", "batch" }), juce::StringArray()) << label;
        EXPECT_EQ (batch.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << label;
    }
}

// Writes into a 256 kB tmpfs mounted inside the test folder. Without the right to mount, the test
// is skipped.
TEST_F (DecoderFixture, aFullDiskFailsCleanly)
{
    // A tiny RAM disk stands in for a full one; without the rights to mount it there is nothing to test.
    const auto disk = folder.getChildFile ("small");
    ASSERT_TRUE (disk.createDirectory());
    const auto mount = "mount -t tmpfs -o size=256k tmpfs " + disk.getFullPathName().quoted() + " 2>/dev/null";

    if (std::system (mount.toRawUTF8()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";

    // Four seconds of 24-bit stereo at 48 kHz is 48000 × 4 × 2 × 3 = 1,152,000 bytes, far over 256
    // KiB, so the write must run out of space.
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), makeMidSide (48000 * 4), 24));
    const auto run = runDecoder ({ path ("in.wav"), disk.getChildFile ("out.wav").getFullPathName() }, folder);
    // Counted, hidden files included, while the tmpfs is still mounted. After umount the path
    // shows the empty folder underneath instead.
    const auto leftovers = disk.findChildFiles (juce::File::findFiles, false, "*").size()
                         + disk.findChildFiles (juce::File::findFiles, false, ".*").size();
    std::system (("umount " + disk.getFullPathName().quoted()).toRawUTF8());

    EXPECT_EQ (run.exitCode, 8) << run.err;
    EXPECT_TRUE (run.err.contains ("cannot write")) << run.err;
    EXPECT_EQ (leftovers, 0);
}

// Decodes a 5-second and a 300-second file, with and without an HTML report. The long run's peak
// memory must stay less than 4096 kB above the short run's.
TEST_F (DecoderFixture, memoryStaysFlatWhateverTheLength)
{
   #if defined (__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so peak memory says nothing here";
   #endif

    ASSERT_TRUE (writeAudio (folder.getChildFile ("short.wav"), makeMidSide (48000 * 5), 16));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("long.wav"), makeMidSide (48000 * 300), 16));

    // With a report too: its pictures come from summaries of a fixed size.
    for (const juce::StringArray& report : { juce::StringArray(), juce::StringArray { "--report", path ("report.html") } })
    {
        // Both runs take the same options and differ only in the file, so any gap in peak memory
        // comes from length.
        const auto decode = [&] (const juce::String& name)
        {
            juce::StringArray arguments { path (name + ".wav"), path (name + "-out.wav"), "--quiet", "--force" };
            arguments.addArray (report);
            return runDecoder (arguments, folder);
        };

        const auto shortRun = decode ("short");
        const auto longRun = decode ("long");
        ASSERT_EQ (shortRun.exitCode, 0) << shortRun.err;
        ASSERT_EQ (longRun.exitCode, 0) << longRun.err;
        EXPECT_EQ (readAudio (folder.getChildFile ("long-out.wav")).buffer.getNumSamples(), 48000 * 300);

        // Five minutes of 16-bit stereo is 55 MB; a decoder that held it would show.
        EXPECT_LT (longRun.peakKilobytes, shortRun.peakKilobytes + 4096)
            << report.joinIntoString (" ") << ": short " << shortRun.peakKilobytes << " kB, long " << longRun.peakKilobytes << " kB";
    }
}

// Collects the options named by --help, by the manual page's OPTIONS section and by the guide's
// table, and requires all three sets to be equal.
TEST_F (DecoderFixture, theManualAndTheGuideDescribeExactlyTheOptionsTheDecoderTakes)
{
    const auto help = runDecoder ({ "--help" }, folder);
    ASSERT_EQ (help.exitCode, 0) << help.err;

    // An option's line in --help starts with it; further lines of its text are indented deeper.
    std::set<juce::String> taken;

    // A line "  --mid DB  text" yields "--mid": the first word after trimming.
    for (const auto& line : juce::StringArray::fromLines (help.out))
        if (line.startsWith ("  --"))
            taken.insert (line.trim().upToFirstOccurrenceOf (" ", false, false));

    // The manual page's OPTIONS section gives each option a tagged paragraph; the guide's table
    // gives each a row whose first cell names it.
    const auto manual = juce::File (TERVANE_DOCS).getChildFile ("tervane-decode.1").loadFileAsString();
    // The text between the OPTIONS heading and the next ".SH " heading. Without an OPTIONS heading
    // it is empty, and inManual stays empty.
    const auto optionsSection = manual.fromFirstOccurrenceOf ("\n.SH OPTIONS", false, false).upToFirstOccurrenceOf ("\n.SH ", false, false);
    const auto manualLines = juce::StringArray::fromLines (optionsSection);
    std::set<juce::String> inManual, inGuide;

    // The line after each ".TP" is the tag, such as ".B \-\-mid DB". Taking the text after its
    // first space, turning roff's "\-" into "-", and cutting at the next space gives "--mid".
    for (int i = 1; i < manualLines.size(); ++i)
        if (manualLines[i - 1] == ".TP")
            inManual.insert (manualLines[i].fromFirstOccurrenceOf (" ", false, false).replace ("\\-", "-")
                                 .upToFirstOccurrenceOf (" ", false, false));

    for (const auto& line : juce::StringArray::fromLines (juce::File (TERVANE_DOCS).getChildFile ("decoder.md").loadFileAsString()))
    {
        if (! line.startsWith ("| `--"))
            continue;

        // "| `--mid DB`, `--side DB` | …": every option the first cell names.
        auto cell = line.fromFirstOccurrenceOf ("|", false, false).upToFirstOccurrenceOf ("|", false, false);

        // Each round moves past an opening backtick, records the option up to the closing backtick
        // or a space, then moves past the closing backtick. "`--mid DB`, `--side DB`" gives
        // "--mid", then "--side".
        while (cell.contains ("`--"))
        {
            cell = cell.fromFirstOccurrenceOf ("`", false, false);
            inGuide.insert (cell.upToFirstOccurrenceOf ("`", false, false).upToFirstOccurrenceOf (" ", false, false));
            cell = cell.fromFirstOccurrenceOf ("`", false, false);
        }
    }

    // Requiring at least 20 options means a --help whose layout the parsing above misses cannot
    // pass with three equal empty sets.
    EXPECT_GE (taken.size(), 20u) << help.out;
    EXPECT_EQ (inManual, taken) << "the manual page's OPTIONS";
    EXPECT_EQ (inGuide, taken) << "docs/decoder.md's table of options";
}
