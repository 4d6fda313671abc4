// SPDX-License-Identifier: GPL-3.0-or-later
// Field recorders' takes through tervane-decode: the metadata that comes out with the audio, the
// frames of a damaged take and nothing else, and outputs beyond 4 GB.
#include "DecoderFixture.h"
#include "RecorderFiles.h"

#include "AudioFileLayout.h"
#include "CarriedMetadata.h"
#include "LayoutReader.h"
#include "TervaneVersion.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
    using namespace tervane::testing;
    using Kind = RecorderFile::Kind;

    // Reads the layout through decode::readLayout and reports the problem text as a test failure.
    // On failure it still returns an empty AudioFileLayout, so the checks that follow fail on
    // their own comparisons and do not stop on an empty optional.
    decode::AudioFileLayout layoutOf (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::String problem;
        const auto layout = decode::readLayout (in, problem);
        EXPECT_TRUE (layout.has_value()) << file.getFullPathName() << ": " << problem;
        return layout.value_or (decode::AudioFileLayout {});
    }

    // Joins the chunk names in file order and marks each one that follows the audio with "
    // (after)", for example "bext, iXML, zFRC, iXML (after)". One string comparison then checks
    // the names, their order and which side of the audio each chunk sits on.
    juce::String chunkNames (const decode::AudioFileLayout& layout)
    {
        juce::StringArray names;

        for (const auto& chunk : layout.chunks)
            names.add (chunk.name() + (chunk.afterAudio ? " (after)" : ""));

        return names.joinIntoString (", ");
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        // Reads exactly the block's size as UTF-8, so chunk data needs no terminating zero.
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
    }

    /** Another build's decoder, run by a launcher on this machine: under Wine or under emulation. */
    struct ForeignDecoder
    {
        // The program that runs the binary; the binary's path goes to it as the first argument.
        juce::String launcher;
        juce::String binary;
        // Turns a path on this machine into the path the foreign decoder sees, such as a "Z:"
        // prefix under Wine or the same path under emulation.
        std::function<juce::String (const juce::String&)> pathOf;
    };

    struct RecorderTakes : DecoderFixture
    {
        juce::File write (const juce::String& name, const RecorderFile& take) const
        {
            // The file goes in the fixture's folder and replaces any earlier file of the same
            // name.
            const auto file = folder.getChildFile (name);
            // build() is called once for the bytes and once for the size, so it must give the same
            // block both times. The temporary holding the bytes lives until the end of this
            // statement, which covers the write.
            EXPECT_TRUE (file.replaceWithData (take.build().getData(), take.build().getSize()));
            return file;
        }

        /** Decodes at Side -3 dB unless told otherwise; the input must come out of it unchanged. */
        ProgramRun decodeTake (const juce::File& input, const juce::String& outputName, const juce::StringArray& extra = {}) const
        {
            // Snapshot of the input taken before the run, so the check after it can prove the
            // decoder only read its input.
            const auto before = contentOf (input);
            // The fixed options come first, then the caller's extra options, then input and output
            // last. An extra option such as "--side 0" in the 4 GB test therefore follows the
            // default Side setting.
            juce::StringArray arguments { "--side", "-3", "--force", "--quiet" };
            arguments.addArray (extra);
            arguments.addArray ({ input.getFullPathName(), path (outputName) });
            const auto run = runDecoder (arguments, folder);
            EXPECT_EQ (contentOf (input), before) << "the decoder changed its input " << input.getFileName();
            return run;
        }

        /** The audio a decode of the take's first frames gives, from a file with nothing else. */
        juce::AudioBuffer<float> expectedAudio (const RecorderFile& take, int frames, const juce::String& outputName) const
        {
            // The reference decode reuses the name plain.wav or plain.aiff to match the take's
            // kind and writes to "plain-" plus the output name. Comparing against it separates the
            // metadata handling from the Mid/Side arithmetic, because both files go through the
            // same decode.
            const auto plain = write ("plain" + juce::String (take.kind == Kind::aiff ? ".aiff" : ".wav"), plainCopy (take, frames));
            const auto run = decodeTake (plain, "plain-" + outputName);
            EXPECT_EQ (run.exitCode, 0) << run.err;
            // The audio of the decoded plain copy, which callers compare sample for sample with
            // the audio of the real output.
            return readAudio (folder.getChildFile ("plain-" + outputName)).buffer;
        }

        static void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, const juce::String& what)
        {
            // Samples are compared exactly, with no tolerance, since both buffers come from the
            // same decode of the same frames. The first difference stops the check and reports its
            // channel and frame.
            ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples()) << what;
            ASSERT_EQ (actual.getNumChannels(), 2) << what;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < actual.getNumSamples(); ++i)
                    ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << what << ", channel " << c << ", frame " << i;
        }

        /** Decodes the demo and takes of every kind here and with another build's decoder; the
            files must be the same, byte for byte. */
        void expectTheSameFilesFrom (const ForeignDecoder& foreign, const juce::String& where)
        {
            // The demo, a Broadcast Wave take with its bext, iXML and the rest, a take cut short by
            // a dead battery, an AIFF take and a FLAC.
            ASSERT_EQ (runProgram (TERVANE_MAKE_DEMO_BINARY, { path ("demo.wav") }, folder).exitCode, 0);
            // The takes are written once, then each one is decoded by both builds in the loop
            // below.
            write ("take.wav", broadcastWave (Kind::wav, 24, false));
            // A 16-bit take, 4 bytes per stereo frame, that keeps no chunks after its audio.
            auto damaged = broadcastWave (Kind::wav, 16, false);
            damaged.after.clear();
            // The cut comes 1001 bytes before the end of the built file. Since 1001 is not a
            // multiple of 4, the file ends in part of a frame.
            damaged.cutAt = (size_t) damaged.build().getSize() - 1001;
            write ("damaged.wav", damaged);
            write ("take.aiff", aiffTake());
            ASSERT_TRUE (writeAudio (folder.getChildFile ("take.flac"), makeMidSide (3000), 24));

            // Every input is decoded with the same options by both builds, into here- and there-
            // copies of its name.
            for (const juce::String input : { "demo.wav", "take.wav", "damaged.wav", "take.aiff", "take.flac" })
            {
                const juce::StringArray options { "--quiet", "--side", "-3", "--program", "90 deg." };
                auto here = options;
                here.addArray ({ path (input), path ("here-" + input) });
                juce::StringArray there { foreign.binary };
                there.addArray (options);
                // The input and output paths pass through pathOf, so the foreign build can open
                // the same files in the shared folder.
                there.addArray ({ foreign.pathOf (path (input)), foreign.pathOf (path ("there-" + input)) });

                const auto onThisBuild = runDecoder (here, folder);
                const auto onTheOther = runProgram (foreign.launcher, there, folder);
                ASSERT_EQ (onThisBuild.exitCode, 0) << input << ": " << onThisBuild.err;
                ASSERT_EQ (onTheOther.exitCode, 0) << input << ": " << onTheOther.err;

                EXPECT_EQ (contentOf (folder.getChildFile ("there-" + input)), contentOf (folder.getChildFile ("here-" + input)))
                    << input << " decodes to other bytes " << where;
                // Both builds must agree on whether they warn about a declared length that differs
                // from what the file holds; of these inputs, that warning is meant for the damaged
                // take.
                EXPECT_EQ (onTheOther.err.contains ("the header declares"), onThisBuild.err.contains ("the header declares")) << input;
            }

            // The report of the batch: every figure and every metadata field the same.
            {
                const juce::StringArray inputs { "demo.wav", "take.wav", "damaged.wav", "take.aiff", "take.flac" };
                // A batch run: all five inputs in one call, with a CSV report and an output
                // directory. Both directories are created first.
                juce::StringArray here { "--quiet", "--side", "-3", "--report", path ("here.csv"), "--out-dir", path ("here-out") };
                juce::StringArray there { foreign.binary, "--quiet", "--side", "-3", "--report", foreign.pathOf (path ("there.csv")),
                                          "--out-dir", foreign.pathOf (path ("there-out")) };

                for (const auto& input : inputs)
                {
                    here.add (path (input));
                    there.add (foreign.pathOf (path (input)));
                }

                // The two output directories are created before either build runs.
                ASSERT_TRUE (folder.getChildFile ("here-out").createDirectory() && folder.getChildFile ("there-out").createDirectory());
                const auto onThisBuild = runDecoder (here, folder);
                const auto onTheOther = runProgram (foreign.launcher, there, folder);
                ASSERT_EQ (onThisBuild.exitCode, 0) << onThisBuild.err;
                ASSERT_EQ (onTheOther.exitCode, 0) << onTheOther.err;

                // readReport gives one row per input, each row a map from column name to text.
                const auto ours = readReport (folder.getChildFile ("here.csv")), theirs = readReport (folder.getChildFile ("there.csv"));
                ASSERT_EQ (ours.size(), (size_t) inputs.size());
                ASSERT_EQ (theirs.size(), ours.size());

                // Each column of our report is looked up in theirs with at(), so a column the
                // other build leaves out fails here too. The input and output columns hold paths
                // that differ between builds, such as the Z: prefix under Wine; warnings and
                // checks are also left out.
                for (size_t row = 0; row < ours.size(); ++row)
                    for (const auto& [column, value] : ours[row])
                        if (column != "input" && column != "output" && column != "warnings" && column != "checks")
                            EXPECT_EQ (theirs[row].at (column), value) << inputs[(int) row] << ", " << column << " " << where;

                // The demo's integrated loudness must be a number made only of digits, sign and
                // point, so both builds really measured it rather than agreeing on "n/a".
                EXPECT_EQ (ours[0].at ("integrated_lufs").containsOnly ("+-.0123456789"), true) << "the demo is measured";
            }

            // Standard input to standard output, which Windows would otherwise treat as text.
            for (const auto& [command, output] : { std::pair { shellQuoted (TERVANE_DECODE_BINARY), juce::String ("here-piped.wav") },
                                                   std::pair { shellQuoted (foreign.launcher) + " " + shellQuoted (foreign.binary),
                                                               juce::String ("there-piped.wav") } })
            {
                // The script pipes take.wav into the decoder, which uses "-" for both input and
                // output. PIPESTATUS holds the exit codes of cat and of the decoder, and only "0
                // 0" passes. Otherwise the script prints both codes and exits 1, so a failed cat
                // cannot hide behind the decoder's status.
                const auto script = "cat " + shellQuoted (path ("take.wav")) + " | " + command + " --quiet --side -3 - - > "
                                  + shellQuoted (path (output)) + "; status=\"${PIPESTATUS[*]}\"; test \"$status\" = '0 0'"
                                  + " || { echo \"cat and the decoder returned $status\" >&2; exit 1; }";
                const auto run = runProgram ("/bin/bash", { "-c", script }, folder);
                ASSERT_EQ (run.exitCode, 0) << output << ": " << run.err;
            }

            // The take has 1000 frames of 24-bit stereo, 1000 × 6 = 6000 bytes of audio. The piped
            // output must be larger than that, so it holds the audio and a header.
            EXPECT_GT (folder.getChildFile ("here-piped.wav").getSize(), 6000);
            EXPECT_EQ (contentOf (folder.getChildFile ("there-piped.wav")), contentOf (folder.getChildFile ("here-piped.wav")))
                << "a pipe decodes to other bytes " << where;
        }
    };

    /** The coding-history line of a decode at Side -3 dB into samples of this many bits. */
    juce::String decodeLine (int bits)
    {
        // Each call gives one line ending in CR LF; decodeLine (24), for example, names W=24, with
        // Mid at 0.00 dB and Side at -3.00 dB as decodeTake uses by default.
        return "A=PCM,F=48000,W=" + juce::String (bits) + ",M=stereo,T=ORVA Tervane 64bit " + juce::String (tervane::versionString)
             + " M/S decode, Mid 0.00 dB, Side -3.00 dB\r\n";
    }
}

TEST_F (RecorderTakes, broadcastWaveAndAiffTakesKeepTheirMetadata)
{
    struct Case
    {
        const char* what;
        RecorderFile take;
        const char* input;
        const char* output;
    };

    // Two bit depths, an RF64 container and an AIFF take, each with its own input and output
    // names.
    const Case cases[] = {
        { "24-bit Broadcast Wave", broadcastWave (Kind::wav, 24, false), "take24.wav", "out24.wav" },
        { "32-bit float Broadcast Wave", broadcastWave (Kind::wav, 32, true), "take32f.wav", "out32f.wav" },
        { "RF64 with ds64", broadcastWave (Kind::rf64, 24, false), "take-rf64.wav", "out-rf64.wav" },
        { "AIFF with markers and comments", aiffTake(), "take.aiff", "out.aiff" },
    };

    for (const auto& c : cases)
    {
        const auto input = write (c.input, c.take);
        const auto run = decodeTake (input, c.output);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.err;
        // No warning at all: every chunk of these takes fits in an output of the same format.
        EXPECT_EQ (run.err, "") << c.what;

        const auto in = layoutOf (input);
        const auto out = layoutOf (folder.getChildFile (c.output));
        // Chunks are compared by index below, which needs the same names in the same order on both
        // sides.
        ASSERT_EQ (chunkNames (out), chunkNames (in)) << c.what << ": every chunk, in its order and on its side of the audio";

        for (size_t i = 0; i < in.chunks.size(); ++i)
        {
            const auto& original = in.chunks[i].data;
            const auto& carried = out.chunks[i].data;

            if (in.chunks[i].is ("bext"))
            {
                // Every field as it was but the output's own loudness, the coding history one
                // line longer.
                const auto line = decodeLine (c.take.bits);
                // The expected bext is the original with one history line appended. The carried
                // loudness bytes 412 to 421 are then copied over, so this test leaves them out and
                // the next test checks them.
                juce::MemoryBlock expected (original);
                expected.append (line.toRawUTF8(), (size_t) line.getNumBytesAsUTF8());
                // The size is checked first, so copyFrom stays within the block and the comparison
                // below sees equal lengths.
                ASSERT_EQ (carried.getSize(), expected.getSize()) << c.what;
                expected.copyFrom (static_cast<const char*> (carried.getData()) + 412, 412, 10);
                // On failure the message shows the coding history, which starts at byte 602.
                EXPECT_EQ (carried, expected) << c.what << ": " << textOf (carried).substring (602);
            }
            else if (in.chunks[i].is ("iXML"))
            {
                // Outside the track list the iXML must be unchanged. Inside it, the output lists
                // two tracks named L and R, and no MID or SIDE name is left.
                const auto before = textOf (original), after = textOf (carried);
                EXPECT_TRUE (after.startsWith (before.upToFirstOccurrenceOf ("<TRACK_LIST>", false, false))) << after;
                EXPECT_TRUE (after.endsWith (before.fromFirstOccurrenceOf ("</TRACK_LIST>", true, false))) << after;
                EXPECT_TRUE (after.contains ("<TRACK_COUNT>2</TRACK_COUNT>")) << after;
                EXPECT_TRUE (after.contains ("<CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>L</NAME>")) << after;
                EXPECT_TRUE (after.contains ("<CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME>")) << after;
                EXPECT_FALSE (after.contains ("MID") || after.contains ("SIDE")) << after;
            }
            else
            {
                // Every other chunk, such as zFRC, cue or LIST, must come through byte for byte.
                EXPECT_EQ (carried, original) << c.what << ": " << in.chunks[i].name();
            }
        }

        // The output's audio must match a decode of a plain copy of all the take's frames.
        expectSameAudio (readAudio (folder.getChildFile (c.output)).buffer,
                         expectedAudio (c.take, c.take.audio.getNumSamples(), c.output), c.what);
    }
}

namespace
{
    /** A bext chunk's version and loudness as EBU Tech 3285 v2 lays them out: little-endian
        16-bit fields at bytes 346 (version) and 412 to 421 (integrated loudness, loudness range,
        maximum true peak, maximum momentary and short-term loudness) in hundredths, 0x7FFF for a
        value not given. */
    struct BextLoudnessFields
    {
        // The value stored in bytes 346 and 347.
        int version = 0;
        // Empty where the field holds 0x7FFF, otherwise the field divided by 100.
        std::array<std::optional<double>, 5> values;
        // True when bytes 422 to 601 are all zero.
        bool reservedAllZero = false;
    };

    BextLoudnessFields readBextLoudness (const juce::MemoryBlock& bext)
    {
        const auto* b = static_cast<const uint8_t*> (bext.getData());
        // Reads a little-endian 16-bit field and turns it into a signed value, so a loudness such
        // as bytes 0xC4 0xF6 gives 0xF6C4, that is -2364, or -23.64. The block must hold at least
        // 602 bytes.
        const auto field = [b] (size_t at) { return (int16_t) (uint16_t) (b[at] | (b[at + 1] << 8)); };
        BextLoudnessFields fields;
        fields.version = field (346);

        for (size_t i = 0; i < 5; ++i)
            if (const auto value = field (412 + 2 * i); value != 0x7fff)
                fields.values[i] = value / 100.0;

        fields.reservedAllZero = std::all_of (b + 422, b + 602, [] (uint8_t x) { return x == 0; });
        return fields;
    }
}

TEST_F (RecorderTakes, bextCarriesTheLoudnessOfTheOutputItself)
{
    struct Case
    {
        const char* what;
        int version;
        bool silent;
    };

    // Versions 0 and 1 carry no loudness (1 a UMID); version 2's fields describe the Mid/Side
    // pair the recorder wrote, never the decode.
    const Case cases[] { { "version 0", 0, false }, { "version 1 with a UMID", 1, false },
                         { "version 2 describing another signal", 2, false }, { "a silent take", 2, true } };

    for (const auto& c : cases)
    {
        // Five seconds at 48 kHz, longer than the 3 s window that short-term loudness uses, so
        // every field has audio to measure.
        auto take = broadcastWave (Kind::wav, 24, false, 48000 * 5);
        // The first chunk before the audio is the take's bext, changed in place through its bytes.
        auto* bext = static_cast<uint8_t*> (take.before[0].data.getData());
        bext[346] = (uint8_t) c.version;

        // For version 0, everything from the UMID at byte 348 to byte 601 is zeroed. For version 1
        // the UMID is kept and only the loudness and reserved bytes, from 412, are zeroed.
        if (c.version < 2)
            std::fill (bext + (c.version == 0 ? 348 : 412), bext + 602, 0);

        // A silent take leaves nothing to measure.
        if (c.silent)
            take.audio.clear();

        const auto input = write ("take.wav", take);
        const auto run = decodeTake (input, "out.wav", { "--report", path ("report.csv") });
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.err;

        const auto out = layoutOf (folder.getChildFile ("out.wav"));
        ASSERT_TRUE (! out.chunks.empty() && out.chunks[0].is ("bext")) << c.what;
        const auto& carried = out.chunks[0].data;
        const auto fields = readBextLoudness (carried);
        const auto report = readReport (folder.getChildFile ("report.csv"));
        ASSERT_EQ (report.size(), 1u);

        // Whatever version the take had, the output's bext is version 2 with its reserved bytes
        // zero.
        EXPECT_EQ (fields.version, 2) << c.what;
        EXPECT_TRUE (fields.reservedAllZero) << c.what;

        // The bext holds one true peak and the report one per channel, so the expected value is
        // the larger of the two, with two decimals. It stays "n/a" when the report has no figure
        // for the left channel.
        const auto truePeak = report[0].at ("true_peak_left_dbtp") == "n/a"
                                ? report[0].at ("true_peak_left_dbtp")
                                : juce::String (std::max (report[0].at ("true_peak_left_dbtp").getDoubleValue(),
                                                          report[0].at ("true_peak_right_dbtp").getDoubleValue()), 2);
        // Listed in the order of the bext fields at bytes 412 to 421.
        const juce::String expected[] { report[0].at ("integrated_lufs"), report[0].at ("loudness_range_lu"), truePeak,
                                        report[0].at ("max_momentary_lufs"), report[0].at ("max_short_term_lufs") };

        for (size_t i = 0; i < 5; ++i)
        {
            if (c.silent)
            {
                EXPECT_FALSE (fields.values[i].has_value()) << c.what << ": field " << i << " of a take with nothing to measure";
                EXPECT_EQ (expected[i], "n/a") << c.what << ": field " << i;
                continue;
            }

            ASSERT_NE (expected[i], "n/a") << c.what << ": field " << i;
            ASSERT_TRUE (fields.values[i].has_value()) << c.what << ": field " << i << " says not measured, the report " << expected[i];
            // Compared exactly: the bext must hold the same hundredths that the report prints.
            EXPECT_EQ (*fields.values[i], expected[i].getDoubleValue()) << c.what << ": field " << i << ", " << expected[i];
        }

        // Every other byte as the recorder wrote it, the coding history one line longer.
        const auto original = take.before[0].data;
        // Bytes 0 to 345 hold the description, originator, reference, date, time and time
        // reference. Bytes 346 and 347, the version, are skipped.
        EXPECT_EQ (std::memcmp (carried.getData(), original.getData(), 346), 0) << c.what;
        // The 64-byte UMID at byte 348 is kept even when the version changes.
        EXPECT_EQ (std::memcmp (static_cast<const char*> (carried.getData()) + 348, static_cast<const char*> (original.getData()) + 348, 64), 0)
            << c.what << ": the UMID";
        // The history is compared only up to the original length, so the appended decode line is
        // not part of this check.
        EXPECT_EQ (std::memcmp (static_cast<const char*> (carried.getData()) + 602, static_cast<const char*> (original.getData()) + 602,
                                original.getSize() - 602),
                   0)
            << c.what << ": the coding history";

        if (! c.silent)
        {
            // ffmpeg gives an independent measure of the output: within 0.1 LU for integrated
            // loudness, and within 0.2 dB for true peak. ffmpeg reports true peak as a linear
            // value, so 20·log10 converts it.
            const auto ffmpeg = ffmpegLoudness (folder.getChildFile ("out.wav"));
            ASSERT_EQ (ffmpeg.count ("I"), 1u);
            EXPECT_NEAR (*fields.values[0], ffmpeg.at ("I"), 0.1) << c.what;
            EXPECT_NEAR (*fields.values[2], 20.0 * std::log10 (std::max (ffmpeg.at ("true_peaks_ch0"), ffmpeg.at ("true_peaks_ch1"))), 0.2)
                << c.what;
        }
    }
}

TEST_F (RecorderTakes, damagedTakesDecodeTheFramesThatAreThereAndNothingElse)
{
    // At 24-bit stereo each frame is 6 bytes, which every offset below uses.
    constexpr int frames = 1000;

    // What a dead battery leaves: no chunk after the audio, which the recorder never wrote.
    const auto died = [] (RecorderFile take) { take.after.clear(); return take; };
    // Built from zero frames with no trailing chunks, so each size is just the bytes in front of
    // the audio.
    const auto headerBytes = (size_t) died (broadcastWave (Kind::wav, 24, false, 0)).build().getSize();
    const auto rf64HeaderBytes = (size_t) died (broadcastWave (Kind::rf64, 24, false, 0)).build().getSize();
    const auto aiffHeaderBytes = (size_t) died (aiffTake (0)).build().getSize();

    struct Case
    {
        const char* what;
        RecorderFile take;
        int64_t declared, present;
    };

    auto lengthZero = died (broadcastWave (Kind::wav, 24, false));
    lengthZero.declaredAudioBytes = 0;
    auto lengthAllOnes = died (broadcastWave (Kind::wav, 24, false));
    // 0xffffffff bytes read as 0xffffffff / 6 = 715827882 frames declared, with the remainder
    // dropped.
    lengthAllOnes.declaredAudioBytes = 0xffffffffu;
    auto lengthPastTheEnd = died (broadcastWave (Kind::wav, 24, false));
    // 1600 frames declared, 9600 bytes, which is 600 frames more than the file holds.
    lengthPastTheEnd.declaredAudioBytes = (frames + 600) * 6;
    auto cutShort = died (broadcastWave (Kind::wav, 24, false));
    // 500 × 6 + 4 = 3004 bytes of audio: 500 whole frames plus 4 bytes of the next one, which must
    // not be decoded.
    cutShort.cutAt = headerBytes + frames / 2 * 6 + 4;      // half the frames and part of the next
    auto rf64CutShort = died (broadcastWave (Kind::rf64, 24, false));
    // Cut exactly on a frame boundary, after 500 frames.
    rf64CutShort.cutAt = rf64HeaderBytes + frames / 2 * 6;
    auto floatLengthAllOnes = died (broadcastWave (Kind::wav, 32, true));
    // Float frames are 8 bytes, so all ones declares 536870911 frames.
    floatLengthAllOnes.declaredAudioBytes = 0xffffffffu;
    auto aiffFramesZero = died (aiffTake());
    // Both the AIFF frame count and the length of its sound data say zero.
    aiffFramesZero.declaredAiffFrames = 0;
    aiffFramesZero.declaredAudioBytes = 0;
    auto aiffCutShort = died (aiffTake());
    // 250 whole frames plus one stray byte.
    aiffCutShort.cutAt = aiffHeaderBytes + frames / 4 * 6 + 1;

    const Case cases[] = {
        { "length left at 0", lengthZero, 0, frames },
        { "length left at all ones", lengthAllOnes, 0xffffffffll / 6, frames },
        { "length past the end of the file", lengthPastTheEnd, frames + 600, frames },
        { "file cut short", cutShort, frames, frames / 2 },
        { "RF64 cut short", rf64CutShort, frames, frames / 2 },
        { "32-bit float, length left at all ones", floatLengthAllOnes, 0xffffffffll / 8, frames },
        { "AIFF with no frames in its header", aiffFramesZero, 0, frames },
        { "AIFF cut short", aiffCutShort, frames, frames / 4 },
    };

    for (const auto& c : cases)
    {
        const auto extension = juce::String (c.take.kind == Kind::aiff ? ".aiff" : ".wav");
        const auto input = write ("damaged" + extension, c.take);
        const auto run = decodeTake (input, "out" + extension);
        ASSERT_EQ (run.exitCode, 0) << c.what << ": " << run.err;

        // Exactly one warning line, naming the declared count and the whole frames found, and
        // nothing else on standard error.
        const auto warning = "tervane-decode: " + input.getFullPathName() + ": the header declares " + juce::String (c.declared)
                           + " frames, the file holds " + juce::String (c.present) + " whole frames; decoded " + juce::String (c.present) + "\n";
        EXPECT_EQ (run.err, warning) << c.what;

        // Never silence in place of missing audio: the frames that are there, decoded as usual.
        expectSameAudio (readAudio (folder.getChildFile ("out" + extension)).buffer,
                         expectedAudio (c.take, (int) c.present, "out" + extension), c.what);
    }

    // Five bytes are less than one 6-byte frame, so the decode fails with exit code 3 and writes
    // no output file.
    auto noWholeFrame = died (broadcastWave (Kind::wav, 24, false));
    noWholeFrame.cutAt = headerBytes + 5;
    const auto input = write ("no-frame.wav", noWholeFrame);
    const auto run = decodeTake (input, "none.wav");
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_TRUE (run.err.contains ("no-frame.wav: cannot read it as WAV, AIFF or FLAC audio")) << run.err;
    EXPECT_FALSE (folder.getChildFile ("none.wav").exists());
}

TEST_F (RecorderTakes, outputsThatCannotHoldTheMetadataSaySoAndGoOn)
{
    const auto input = write ("take.wav", broadcastWave (Kind::wav, 24, false));

    // The take's chunks are bext, iXML, zFRC, cue and LIST. FLAC and AIFF outputs get one warning
    // naming them all, and still all 1000 frames of audio.
    for (const auto& [output, format] : { std::pair { "out.flac", "FLAC" }, std::pair { "out.aiff", "AIFF" } })
    {
        const auto run = decodeTake (input, output);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.err, "tervane-decode: " + input.getFullPathName() + ": " + format
                                + " files cannot hold its bext, iXML, zFRC, cue, LIST; left out\n");
        EXPECT_EQ (readAudio (folder.getChildFile (output)).buffer.getNumSamples(), 1000);
    }

    // A FLAC take's Vorbis comments go into a FLAC output, and are named when a WAV cannot take them.
    const auto flac = folder.getChildFile ("take.flac");
    // A FLAC take of 1000 frames, tagged with metaflac.
    ASSERT_TRUE (writeAudio (flac, makeMidSide (1000), 24));
    ASSERT_EQ (runProgram ("/usr/bin/metaflac", { "--set-tag=TITLE=Dawn chorus", "--set-tag=LOCATION=Forest edge",
                                                  flac.getFullPathName() }, folder).exitCode, 0);

    auto run = decodeTake (flac, "out.flac");
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");
    const auto tags = runProgram ("/usr/bin/metaflac", { "--export-tags-to=-", path ("out.flac") }, folder);
    // The tags come out in the order they were set.
    EXPECT_EQ (tags.out, "TITLE=Dawn chorus\nLOCATION=Forest edge\n");

    run = decodeTake (flac, "from-flac.wav");
    EXPECT_EQ (run.exitCode, 0);
    // Decoding into WAV succeeds but warns that the Vorbis comments were left out.
    EXPECT_EQ (run.err, "tervane-decode: " + flac.getFullPathName() + ": WAV files cannot hold its Vorbis comments; left out\n");
}

TEST_F (RecorderTakes, anotherProgramReadsTheTimeReferenceBack)
{
    const auto input = write ("take.wav", broadcastWave (Kind::wav, 24, false));
    ASSERT_EQ (decodeTake (input, "out.wav").exitCode, 0);

    // ffprobe reads the bext time reference and coding history of the output, which shows they sit
    // where an outside reader looks for them.
    const auto probe = runProgram ("/usr/bin/ffprobe", { "-v", "error", "-show_entries", "format_tags=time_reference,coding_history",
                                                         "-of", "default=noprint_wrappers=1", path ("out.wav") }, folder);
    ASSERT_EQ (probe.exitCode, 0) << probe.err;
    // The take's time reference must come through unchanged.
    EXPECT_TRUE (probe.out.contains ("TAG:time_reference=" + juce::String ((juce::int64) takeTimeReference))) << probe.out;
    EXPECT_TRUE (probe.out.contains ("T=ORVA Tervane 64bit")) << probe.out;
}

TEST_F (RecorderTakes, outputsBeyondFourGigabytesAreRf64AndStayValid)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // Skipped under the sanitizers only; the loop needs gigabytes of reading and writing.
    GTEST_SKIP() << "gigabytes of audio take too long under the sanitizers; the Release suite runs this";
   #endif

    // A 32-bit float take whose audio ends just below 4 GB, where its chunks push the file past
    // it: the output must become RF64 with all its metadata. The input is sparse: its audio is
    // silence but for a few frames at each end, which the test checks.
    {
        // (0xffffffff − 1024) / 8 gives 536870783 frames, 4294966264 bytes of audio, 1031 bytes
        // below 0xffffffff. The header and the trailing iXML push the file past 4 GB.
        const int64_t frames = (0xffffffffll - 1024) / 8;
        // Built with zero frames, so build() gives only the header and the trailing chunk. The
        // declared length is then set by hand.
        RecorderFile take = broadcastWave (Kind::rf64, 32, true, 0);
        take.after = { ixmlChunk() };
        take.declaredAudioBytes = (uint64_t) frames * 8;
        const auto header = take.build();
        // The built size minus the trailing iXML chunk: its 8-byte header, its data and a pad byte
        // when the data's size is odd.
        const auto headerSize = (int64_t) header.getSize() - (int64_t) (ixmlChunk().data.getSize() + 8 + (ixmlChunk().data.getSize() & 1));

        const auto input = folder.getChildFile ("big.wav");
        {
            // pwrite at offsets leaves holes, which POSIX reads back as zeros. A file of over 4 GB
            // then needs disk space only for the written parts.
            const auto fd = ::open (input.getFullPathName().toRawUTF8(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
            ASSERT_GE (fd, 0);
            // Two stereo frames as Mid/Side pairs, (0.5, 0.25) and (-0.5, 0.125), written at both
            // ends of the audio.
            const float ends[] = { 0.5f, 0.25f, -0.5f, 0.125f };
            const auto audioEnd = headerSize + frames * 8;
            juce::MemoryBlock trailer;
            RecorderFile::appendChunk (trailer, ixmlChunk(), false);

            ASSERT_EQ (::pwrite (fd, header.getData(), (size_t) headerSize, 0), headerSize);
            ASSERT_EQ (::pwrite (fd, ends, sizeof (ends), headerSize), (ssize_t) sizeof (ends));
            ASSERT_EQ (::pwrite (fd, ends, sizeof (ends), audioEnd - (int64_t) sizeof (ends)), (ssize_t) sizeof (ends));
            // The trailing iXML follows the audio directly, at the offset where the declared
            // frames end.
            ASSERT_EQ (::pwrite (fd, trailer.getData(), trailer.getSize(), audioEnd), (ssize_t) trailer.getSize());
            ::close (fd);
        }

        // Side at 0 dB makes the sums exact: 0.5 + 0.25 = 0.75 and 0.5 − 0.25 = 0.25.
        const auto run = decodeTake (input, "big-out.wav", { "--side", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (run.err, "");
        // The input is deleted before the output is read, so at most one multi-gigabyte file stays
        // on disk at a time.
        input.deleteFile();

        const auto output = folder.getChildFile ("big-out.wav");
        const auto layout = layoutOf (output);
        // Past 4 GB the output must be RF64, with every frame present, no damage, and the trailing
        // iXML still after the audio.
        EXPECT_EQ (layout.container, decode::Container::rf64);
        EXPECT_EQ (layout.framesPresent, frames);
        EXPECT_FALSE (layout.isDamaged());
        EXPECT_EQ (chunkNames (layout), "bext, iXML, zFRC, iXML (after)");

        // The first and last frames: M + S and M - S.
        decode::LayoutReader reader (new juce::FileInputStream (output), layout);
        juce::AudioBuffer<float> edge (2, 2);

        // The first two frames and the last two must both decode to the same known values.
        for (const auto start : { (int64_t) 0, frames - 2 })
        {
            ASSERT_TRUE (reader.read (&edge, 0, 2, start, true, true));
            EXPECT_EQ (edge.getSample (0, 0), 0.75f) << frames;
            EXPECT_EQ (edge.getSample (1, 0), 0.25f) << frames;
            // The second frame: −0.5 + 0.125 = −0.375 and −0.5 − 0.125 = −0.625.
            EXPECT_EQ (edge.getSample (0, 1), -0.375f) << frames;
            EXPECT_EQ (edge.getSample (1, 1), -0.625f) << frames;
        }

        // And a reader no one here wrote finds the whole length.
        const auto probe = runProgram ("/usr/bin/ffprobe", { "-v", "error", "-show_entries", "stream=duration_ts",
                                                             "-of", "default=noprint_wrappers=1:nokey=1", output.getFullPathName() }, folder);
        // ffprobe's duration_ts, a count of frames, must equal frames, so the RF64 length is read
        // correctly from outside this program.
        EXPECT_EQ (probe.out.trim(), juce::String (frames)) << probe.err;
        output.deleteFile();
    }
}

TEST_F (RecorderTakes, theWindowsDecoderWritesWhatThisOneWrites)
{
   #if ! defined (TERVANE_WINDOWS_DECODER)
    // Without the configured Windows binary the comparison is skipped.
    GTEST_SKIP() << "no Windows build to compare with: configure with -DTERVANE_WINDOWS_DECODER=PATH, as scripts/test does";
   #else
    // Wine shows this machine's files on drive Z:.
    expectTheSameFilesFrom ({ TERVANE_WINE_RUN, TERVANE_WINDOWS_DECODER,
                              [] (const juce::String& file) { return "Z:" + file; } },
                            "on Windows");
   #endif
}

TEST_F (RecorderTakes, theArm64DecoderWritesWhatThisOneWrites)
{
   #if ! defined (TERVANE_ARM64_DECODER)
    GTEST_SKIP() << "no ARM64 build to compare with: configure with -DTERVANE_ARM64_DECODER=PATH, as scripts/test does";
   #else
    // Under emulation the ARM64 binary sees the same paths, so pathOf returns them unchanged.
    expectTheSameFilesFrom ({ TERVANE_QEMU, TERVANE_ARM64_DECODER,
                              [] (const juce::String& file) { return file; } },
                            "on ARM64");
   #endif
}
