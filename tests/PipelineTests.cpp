// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-decode where command-line audio tools meet: standard input and output with sox and
// ffmpeg on either side, lists of inputs, batches that resume after an interruption, and GNU
// parallel spreading a batch.
#include "RecorderFiles.h"

#include "AudioFileLayout.h"

#include <map>

namespace
{
    using namespace tervane::testing;
    using Kind = RecorderFile::Kind;

    // Runs tervane-decode inside bash pipelines with cat, head, sox, ffmpeg, find, script and GNU
    // parallel, and compares what comes out with what the decoder writes from plain files.
    // Pipelines builds on DecoderFixture's scratch folder: write puts a synthetic recorder take
    // there, decodeFile makes the file-to-file reference, pipeline runs a script and returns each
    // stage's exit code with the decoder's stderr, and expectSameAudio or contentOf then compares
    // sample by sample or byte by byte. The cases cover streams of known and unknown length,
    // streams cut short or broken, a reader that quits early, lists of input names, interrupted
    // batches and reports.
    struct Pipelines : DecoderFixture
    {
        /** What a shell pipeline did: the exit code of each of its stages, and what the decoder
            wrote to stderr (the scripts send it to err.txt). */
        struct Outcome
        {
            // One exit code per stage of the script's last pipeline, in order, as bash's
            // PIPESTATUS gives them.
            juce::StringArray stages;
            // Empty when the script wrote no err.txt.
            juce::String err;
        };

        /** Runs a bash pipeline in the folder, with the decoder as "$decode". */
        Outcome pipeline (const juce::String& script) const
        {
            const auto stages = folder.getChildFile ("stages.txt"), err = folder.getChildFile ("err.txt");
            // Deleted first so that a message left by an earlier script cannot be read as this
            // one's.
            err.deleteFile();
            // The script runs after a cd into the folder, exiting 99 if that fails, with $decode
            // set to the quoted decoder path; the echo after it saves PIPESTATUS, so bash itself
            // should exit 0 and a stage's failure shows only in stages.
            const auto run = runProgram ("/bin/bash", { "-c", "cd " + shellQuoted (folder.getFullPathName()) + " || exit 99\n"
                                                              "decode=" + shellQuoted (TERVANE_DECODE_BINARY) + "\n"
                                                              + script + "\necho \"${PIPESTATUS[*]}\" > stages.txt" },
                                         folder);
            EXPECT_EQ (run.exitCode, 0) << script << run.err;
            // For a two-stage pipeline where only the decoder fails, the file holds "0 3" and
            // stages becomes { "0", "3" }.
            Outcome outcome { juce::StringArray::fromTokens (stages.loadFileAsString().trim(), " ", {}), err.loadFileAsString() };
            // Both files are removed so the next pipeline starts without them.
            stages.deleteFile();
            err.deleteFile();
            return outcome;
        }

        juce::File write (const juce::String& name, const RecorderFile& take) const
        {
            const auto file = folder.getChildFile (name);
            // Builds the take's bytes in memory, then writes them in one go over any file of that
            // name.
            const auto bytes = take.build();
            EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            return file;
        }

        /** The decoder run on files, as the reference a pipeline must match. */
        void decodeFile (const juce::String& input, const juce::String& output, const juce::StringArray& extra = {}) const
        {
            auto arguments = extra;
            // The caller's options come first, and --force lets a reference overwrite one made
            // earlier.
            arguments.addArray ({ "--quiet", "--force", path (input), path (output) });
            const auto run = runDecoder (arguments, folder);
            ASSERT_EQ (run.exitCode, 0) << input << ": " << run.err;
        }

        // A reference with no frames would let an empty output pass, hence the first check;
        // ASSERT_EQ in the loop returns at the first differing sample, so one bad stretch is not
        // reported thousands of times.
        static void expectSameAudio (const juce::File& actual, const juce::File& expected, const juce::String& what)
        {
            const auto a = readAudio (actual), e = readAudio (expected);
            ASSERT_GT (e.buffer.getNumSamples(), 0) << what;
            ASSERT_EQ (a.buffer.getNumSamples(), e.buffer.getNumSamples()) << what;
            ASSERT_EQ (a.buffer.getNumChannels(), e.buffer.getNumChannels()) << what;
            EXPECT_EQ (a.bits, e.bits) << what;

            for (int c = 0; c < e.buffer.getNumChannels(); ++c)
                for (int i = 0; i < e.buffer.getNumSamples(); ++i)
                    ASSERT_EQ (a.buffer.getSample (c, i), e.buffer.getSample (c, i)) << what << ", channel " << c << ", frame " << i;
        }

        // Returns the chunks the layout places ahead of the audio and reports through
        // lengthUnknown whether the data size marks the length as unknown; when the layout cannot
        // be read it fails the test, returns no chunks and sets lengthUnknown to false.
        static std::vector<decode::Chunk> chunksBeforeTheAudio (const juce::File& file, bool& lengthUnknown)
        {
            juce::FileInputStream in (file);
            juce::String problem;
            const auto layout = decode::readLayout (in, problem);
            EXPECT_TRUE (layout.has_value()) << file.getFullPathName() << ": " << problem;
            std::vector<decode::Chunk> before;
            lengthUnknown = layout.has_value() && layout->lengthUnknown;

            for (const auto& chunk : layout.has_value() ? layout->chunks : std::vector<decode::Chunk>())
                if (! chunk.afterAudio)
                    before.push_back (chunk);

            return before;
        }
    };

    // Expected PIPESTATUS of two- and three-stage pipelines in which every stage exited 0.
    const juce::StringArray allStagesSucceeded2 { "0", "0" };
    const juce::StringArray allStagesSucceeded3 { "0", "0", "0" };
}

TEST_F (Pipelines, standardInputDecodesWhatTheFileDecodesToFromAnyWriter)
{
    constexpr int frames = 30000;
    // The same 30000 frames in each writer's format; the FLAC is written from the mid/side signal
    // rather than built as a take.
    write ("take.wav", broadcastWave (Kind::wav, 24, false, frames));
    write ("take-rf64.wav", broadcastWave (Kind::rf64, 24, false, frames));
    write ("take-float.wav", broadcastWave (Kind::wav, 32, true, frames));
    write ("take.aiff", aiffTake (frames));
    ASSERT_TRUE (writeAudio (folder.getChildFile ("take.flac"), makeMidSide (frames), 24));

    const juce::StringArray level { "--side", "-3" };

    for (const juce::String input : { "take.wav", "take-rf64.wav", "take-float.wav", "take.aiff", "take.flac" })
        decodeFile (input, "ref-" + input, level);

    // The WAV take decoded straight to FLAC, the reference for the sox and ffmpeg FLAC cases,
    // which convert take.wav.
    decodeFile ("take.wav", "ref-wav.flac", level);

    struct Case
    {
        const char* what;
        const char* script;
        const char* reference;
        bool sameBytes;   // metadata and all, or the audio only where the writer drops the take's chunks
    };

    const Case cases[] = {
        // Every chunk before and after the audio comes through a stream of known length.
        { "a Broadcast Wave take", "cat take.wav | \"$decode\" --quiet --side -3 - out.wav 2> err.txt", "ref-take.wav", true },
        { "an RF64 take", "cat take-rf64.wav | \"$decode\" --quiet --side -3 - out.wav 2> err.txt", "ref-take-rf64.wav", true },
        { "a float take", "cat take-float.wav | \"$decode\" --quiet --side -3 - out.wav 2> err.txt", "ref-take-float.wav", true },
        { "an AIFF take", "cat take.aiff | \"$decode\" --quiet --side -3 - out.aiff 2> err.txt", "ref-take.aiff", true },
        { "a FLAC file", "cat take.flac | \"$decode\" --quiet --side -3 - out.flac 2> err.txt", "ref-take.flac", true },

        // What other programs write into a pipe, where they cannot go back to give the length.
        { "ffmpeg's WAV, all ones for its sizes",
          "ffmpeg -loglevel error -i take.wav -c:a pcm_s24le -f wav - | \"$decode\" --quiet --side -3 - out.wav 2> err.txt",
          "ref-take.wav", false },
        { "sox's WAV, a size just short of 2 GB",
          "sox take.wav -t raw - | sox -q -t raw -r 48000 -e signed -b 24 -c 2 - -t wav - | \"$decode\" --quiet --side -3 - out.wav 2> err.txt",
          "ref-take.wav", false },
        { "sox's FLAC", "sox take.wav -t flac - | \"$decode\" --quiet --side -3 - out.flac 2> err.txt", "ref-wav.flac", false },
        { "ffmpeg's FLAC, no length in its stream information",
          "ffmpeg -loglevel error -i take.wav -c:a flac -f flac - | \"$decode\" --quiet --side -3 - out.flac 2> err.txt",
          "ref-wav.flac", false },
    };

    for (const auto& c : cases)
    {
        // All three outputs are removed so a file left by an earlier case cannot stand in for this
        // one's.
        folder.getChildFile ("out.wav").deleteFile();
        folder.getChildFile ("out.aiff").deleteFile();
        folder.getChildFile ("out.flac").deleteFile();

        const auto outcome = pipeline (c.script);
        // The output's extension follows the reference: "ref-take.aiff" gives ".aiff", without its
        // dot "aiff", so out.aiff.
        const auto output = folder.getChildFile (juce::String ("out.") + juce::File (c.reference).getFileExtension().substring (1));
        // For two stages the expected text is "0 0 " trimmed to "0 0", so every stage must have
        // exited 0.
        EXPECT_EQ (outcome.stages.joinIntoString (" "), juce::String::repeatedString ("0 ", outcome.stages.size()).trim()) << c.what;

        // No damage where a stream of unknown length simply ends.
        EXPECT_FALSE (outcome.err.contains ("frames")) << c.what << ": " << outcome.err;

        if (c.sameBytes)
        {
            EXPECT_EQ (outcome.err, "") << c.what;
            EXPECT_EQ (contentOf (output), contentOf (folder.getChildFile (c.reference))) << c.what << " decodes to other bytes";
        }
        else
        {
            // Those writers drop or rewrite the take's chunks, so only samples, frame count,
            // channels and bit depth are compared.
            expectSameAudio (output, folder.getChildFile (c.reference), c.what);
        }
    }
}

TEST_F (Pipelines, standardOutputIsAWavStreamThatOtherProgramsReadBackExactly)
{
    constexpr int frames = 30000;
    write ("take.wav", broadcastWave (Kind::wav, 24, false, frames));
    write ("take-float.wav", broadcastWave (Kind::wav, 32, true, frames));
    decodeFile ("take.wav", "ref.wav", { "--side", "-3" });
    decodeFile ("take-float.wav", "ref-float.wav", { "--side", "-3" });

    // From a file the length is known: the stream is the file the decoder writes, metadata and all.
    for (const juce::String name : { "take.wav", "take-float.wav" })
    {
        // Without --quiet the decoder prints its results, which must go to stderr so that stdout
        // carries only the WAV.
        const auto outcome = pipeline ("\"$decode\" --side -3 " + name + " - > piped.wav 2> err.txt");
        EXPECT_EQ (outcome.stages[0], "0") << name << outcome.err;
        EXPECT_TRUE (outcome.err.startsWith ("standard output: peak L ")) << name << ": results go to stderr: " << outcome.err;
        EXPECT_EQ (contentOf (folder.getChildFile ("piped.wav")), contentOf (folder.getChildFile (name == "take.wav" ? "ref.wav" : "ref-float.wav")))
            << name;
    }

    // From a stream the length is not known ahead: all ones for the sizes, the chunks before the
    // audio as the file has them but for the bext's loudness, which went out before the audio
    // was measured, and those that follow the audio named as left out.
    const auto streamed = pipeline ("cat take.wav | \"$decode\" --quiet --side -3 - - > streamed.wav 2> err.txt");
    ASSERT_EQ (streamed.stages.joinIntoString (" "), "0 0") << streamed.err;
    EXPECT_EQ (streamed.err, "tervane-decode: standard input: its cue, LIST chunk follows the audio, which standard output "
                             "cannot carry without knowing the length in advance; left out\n"
                             "tervane-decode: standard input: standard output carries the bext chunk ahead of the audio, before "
                             "its loudness is measured; its loudness fields say not measured\n");

    const auto header = contentOf (folder.getChildFile ("streamed.wav"));
    // At least twelve bytes, so the RIFF size at offset 4 can be read.
    ASSERT_GT (header.getSize(), 12u);
    // The RIFF size, read little-endian, must be all ones because the length was not known when
    // the header went out.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (header.getData()) + 4), 0xffffffffu);

    // Each flag starts at the opposite of what is expected, so the checks below pass only if
    // chunksBeforeTheAudio sets them.
    bool refUnknown = true, streamUnknown = false;
    const auto refChunks = chunksBeforeTheAudio (folder.getChildFile ("ref.wav"), refUnknown);
    const auto streamChunks = chunksBeforeTheAudio (folder.getChildFile ("streamed.wav"), streamUnknown);
    EXPECT_FALSE (refUnknown);
    EXPECT_TRUE (streamUnknown) << "the data chunk's size should say: up to the end";
    ASSERT_EQ (streamChunks.size(), refChunks.size());

    for (size_t i = 0; i < refChunks.size(); ++i)
    {
        // A copy of the reference chunk's data, so the loudness bytes can be changed without
        // touching refChunks.
        auto expected = refChunks[i].data;

        // The five loudness fields of a version 2 bext, each "not measured".
        if (refChunks[i].is ("bext"))
            for (size_t at = 412; at < 422; at += 2)
            {
                static_cast<uint8_t*> (expected.getData())[at] = 0xff;
                static_cast<uint8_t*> (expected.getData())[at + 1] = 0x7f;
            }

        // Both the id and the data must match; the reference chunk's name labels a failure.
        EXPECT_TRUE (streamChunks[i].id == refChunks[i].id && streamChunks[i].data == expected) << refChunks[i].name();
    }

    // sox, ffmpeg and the decoder itself read the stream from a pipe to the same samples.
    struct Reader { const char* what; const char* fromPipe; const char* fromFile; };
    const Reader readers[] = {
        { "sox", "cat take.wav | \"$decode\" --quiet --side -3 - - | sox -q -t wav - -t raw piped.raw",
          "sox -q ref.wav -t raw file.raw" },
        { "ffmpeg", "cat take.wav | \"$decode\" --quiet --side -3 - - | ffmpeg -loglevel error -i - -f s24le piped.raw",
          "ffmpeg -loglevel error -i ref.wav -f s24le file.raw" },
        { "tervane-decode", "cat take.wav | \"$decode\" --quiet --side -3 - - | \"$decode\" --quiet - piped.wav",
          "\"$decode\" --quiet ref.wav file.wav" },
    };

    for (const auto& r : readers)
    {
        // Each reader writes either .raw or .wav files; all four are removed so the sizes and
        // contents below come from this run only.
        for (const auto* name : { "piped.raw", "file.raw", "piped.wav", "file.wav" })
            folder.getChildFile (name).deleteFile();

        EXPECT_EQ (pipeline (r.fromPipe).stages, allStagesSucceeded3) << r.what;
        EXPECT_EQ (pipeline (r.fromFile).stages[0], "0") << r.what;

        // The decoder writes WAV with its own metadata, so its two outputs are compared by
        // samples; sox and ffmpeg write bare samples, compared byte for byte.
        if (juce::String (r.what) == "tervane-decode")
            expectSameAudio (folder.getChildFile ("piped.wav"), folder.getChildFile ("file.wav"), r.what);
        else
            EXPECT_EQ (contentOf (folder.getChildFile ("piped.raw")), contentOf (folder.getChildFile ("file.raw"))) << r.what;

        // Only one of file.raw and file.wav exists for a reader and the other counts as size 0;
        // the sum must reach 30000 frames of two 24-bit samples, 6 bytes each, so empty or short
        // outputs cannot pass as equal.
        EXPECT_GE (folder.getChildFile ("file.raw").getSize() + folder.getChildFile ("file.wav").getSize(), (juce::int64) frames * 6) << r.what;
    }
}

TEST_F (Pipelines, aStreamThatEndsInsideAFrameDecodesItsWholeFrames)
{
    // A take whose recorder died: no chunk after the audio, and the pipe ends part-way into a frame.
    const auto died = [] (RecorderFile take) { take.after.clear(); return take; };
    const auto take = died (broadcastWave (Kind::wav, 24, false, 1000));
    // A take with no frames is only its header and the chunks before its audio, so its size is
    // where the audio starts.
    const auto headerBytes = (int) died (broadcastWave (Kind::wav, 24, false, 0)).build().getSize();
    write ("take.wav", take);
    ASSERT_TRUE (writeAudio (folder.getChildFile ("take.flac"), makeMidSide (30000), 24));

    // 500 whole frames of 6 bytes, two 24-bit channels, plus 4 bytes of the 501st.
    const auto cutBytes = headerBytes + 500 * 6 + 4;
    auto cut = take;
    // The copy is written truncated at that byte, so its header still declares 1000 frames;
    // decoded as a file, it is the reference for the stream.
    cut.cutAt = (size_t) cutBytes;
    write ("cut.wav", cut);
    decodeFile ("cut.wav", "ref-cut.wav");

    // head passes the same truncated bytes through a pipe; the header's length is known, so the
    // message compares declared and held frames.
    const auto known = pipeline ("head -c " + juce::String (cutBytes) + " take.wav | \"$decode\" --quiet - out.wav 2> err.txt");
    EXPECT_EQ (known.stages, allStagesSucceeded2);
    EXPECT_EQ (known.err, "tervane-decode: standard input: the header declares 1000 frames, the stream holds 500 whole frames; decoded 500\n");
    expectSameAudio (folder.getChildFile ("out.wav"), folder.getChildFile ("ref-cut.wav"), "a stream cut short");

    // Where the writer could not give the length, only a part of a frame at the end tells of damage.
    ASSERT_EQ (pipeline ("ffmpeg -loglevel error -i take.wav -c:a pcm_s24le -f wav - > ffmpeg.wav").stages[0], "0");
    juce::String problem;
    juce::FileInputStream ffmpegStream (folder.getChildFile ("ffmpeg.wav"));
    const auto ffmpegLayout = decode::readLayout (ffmpegStream, problem);
    ASSERT_TRUE (ffmpegLayout.has_value() && ffmpegLayout->lengthUnknown) << problem;

    // The audio offset plus 400 frames and 5 stray bytes of the 401st.
    const auto unknown = pipeline ("head -c " + juce::String (ffmpegLayout->audioOffset + 400 * 6 + 5)
                                   + " ffmpeg.wav | \"$decode\" --quiet - unknown.wav 2> err.txt");
    EXPECT_EQ (unknown.err, "tervane-decode: standard input: the stream ends inside a frame; decoded its 400 whole frames\n");
    EXPECT_EQ (readAudio (folder.getChildFile ("unknown.wav")).buffer.getNumSamples(), 400);

    // Streams that never reach their audio write nothing.
    struct Broken { const char* script; const char* message; };
    // An empty stream, a bare RIFF tag, the take's first 100 bytes and a FLAC file's first 40
    // bytes.
    const Broken broken[] = {
        { ": | \"$decode\" --quiet - none.wav 2> err.txt", "standard input: it is empty" },
        { "printf 'RIFF' | \"$decode\" --quiet - none.wav 2> err.txt", "standard input: cannot read it as WAV, AIFF or FLAC audio" },
        { "head -c 100 take.wav | \"$decode\" --quiet - none.wav 2> err.txt", "standard input: the stream ends before its audio begins" },
        { "head -c 40 take.flac | \"$decode\" --quiet - none.wav 2> err.txt", "standard input: cannot read it as FLAC audio" },
    };

    for (const auto& b : broken)
    {
        const auto outcome = pipeline (b.script);
        // Index 1 is the decoder, the second stage; it must exit 3 and leave no output file.
        EXPECT_EQ (outcome.stages[1], "3") << b.script;
        EXPECT_EQ (outcome.err, "tervane-decode: " + juce::String (b.message) + "\n") << b.script;
        EXPECT_FALSE (folder.getChildFile ("none.wav").exists()) << b.script;
    }

    // A FLAC stream cut off in the middle of a frame decodes the frames before it.
    decodeFile ("take.flac", "ref-flac.wav");
    // Half the FLAC file's bytes, which cuts it part-way through its audio.
    const auto flacBytes = (int) folder.getChildFile ("take.flac").getSize() / 2;
    const auto flac = pipeline ("head -c " + juce::String (flacBytes) + " take.flac | \"$decode\" --quiet - out-flac.wav 2> err.txt");
    EXPECT_TRUE (flac.err.contains ("standard input: the header declares 30000 frames, the stream holds ")) << flac.err;

    const auto partial = readAudio (folder.getChildFile ("out-flac.wav")).buffer;
    const auto whole = readAudio (folder.getChildFile ("ref-flac.wav")).buffer;
    ASSERT_GT (partial.getNumSamples(), 0);
    ASSERT_LT (partial.getNumSamples(), whole.getNumSamples());

    // Every frame that came out must equal the same frame of the full decode.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < partial.getNumSamples(); ++i)
            ASSERT_EQ (partial.getSample (c, i), whole.getSample (c, i)) << "channel " << c << ", frame " << i;
}

TEST_F (Pipelines, aReaderThatLeavesEarlyEndsTheDecodeWithAMessageAndAnExitCode)
{
    // Twenty seconds at 48 kHz, far more than the 1000 bytes head reads before it exits.
    ASSERT_TRUE (writeAudio (folder.getChildFile ("long.wav"), makeMidSide (48000 * 20), 16));

    for (const juce::String source : { "\"$decode\" long.wav -", "cat long.wav | \"$decode\" - -" })
    {
        // head closes its end of the pipe after 1000 bytes while the decoder is still writing.
        const auto outcome = pipeline (source + " 2> err.txt | head -c 1000 > /dev/null");
        // The decoder is the second-to-last stage: index 0 of "decode | head" and index 1 of "cat
        // | decode | head".
        ASSERT_GE (outcome.stages.size(), 2) << source;

        // The decoder's exit code, not a signal's (128 + 13 for a broken pipe, or a core dump).
        EXPECT_EQ (outcome.stages[outcome.stages.size() - 2], "8") << source;
        // The message names the input being decoded: standard input when cat feeds it, the file's
        // path otherwise.
        EXPECT_EQ (outcome.err, "tervane-decode: standard output: its reader went away before the end; stopped decoding "
                                + juce::String (source.startsWith ("cat") ? "standard input" : path ("long.wav")) + "\n")
            << source;
    }
}

TEST_F (Pipelines, listsNameInputsWhateverTheirNames)
{
    const auto in = folder.getChildFile ("in");
    ASSERT_TRUE (in.createDirectory());
    // A space, a line break, and leading and trailing spaces in names, plus one plain name; each
    // take has a different length so their outputs differ.
    const juce::StringArray names { "take one.wav", "take\ntwo.wav", "  leading and trailing  .wav", "plain.wav" };

    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE (writeAudio (in.getChildFile (names[i]), makeMidSide (2000 + 100 * i), 24));

    juce::StringArray arguments { "--quiet", "--out-dir", path ("ref") };

    for (const auto& name : names)
        arguments.add (in.getChildFile (name).getFullPathName());

    ASSERT_TRUE (folder.getChildFile ("ref").createDirectory());
    // The reference is the decoder given all four names as arguments.
    ASSERT_EQ (runDecoder (arguments, folder).exitCode, 0);

    // Names ending in NUL from find; a list file with Windows line ends for the names without line breaks.
    ASSERT_TRUE (folder.getChildFile ("list.txt").replaceWithText ("in/take one.wav\r\nin/plain.wav\r\n\r\n"));
    ASSERT_TRUE (folder.getChildFile ("nul").createDirectory() && folder.getChildFile ("lines").createDirectory());

    const auto fromFind = pipeline ("find in -name '*.wav' -print0 | \"$decode\" --quiet --files-from - --null --out-dir nul 2> err.txt");
    EXPECT_EQ (fromFind.stages, allStagesSucceeded2) << fromFind.err;
    const auto fromFile = pipeline ("\"$decode\" --quiet --files-from list.txt --out-dir lines 2> err.txt");
    EXPECT_EQ (fromFile.stages[0], "0") << fromFile.err;

    for (const auto& name : names)
    {
        const auto expected = contentOf (folder.getChildFile ("ref").getChildFile (name));
        ASSERT_GT (expected.getSize(), 0u) << name;
        EXPECT_EQ (contentOf (folder.getChildFile ("nul").getChildFile (name)), expected) << name;

        // The line list held only these two names.
        if (name == "take one.wav" || name == "plain.wav")
        {
            EXPECT_EQ (contentOf (folder.getChildFile ("lines").getChildFile (name)), expected) << name;
        }
    }

    // Exactly two outputs, so neither the blank line nor the line ends made an extra file.
    EXPECT_EQ (folder.getChildFile ("lines").getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (Pipelines, anInterruptedBatchResumesWhereItStopped)
{
    const auto in = folder.getChildFile ("in"), out = folder.getChildFile ("out"), ref = folder.getChildFile ("ref");
    ASSERT_TRUE (in.createDirectory() && out.createDirectory() && ref.createDirectory());
    juce::StringArray inputs;

    for (int i = 0; i < 6; ++i)
    {
        const auto file = in.getChildFile ("take" + juce::String (i) + ".wav");
        // Four seconds and more per take, so with one job and one-frame blocks the batch is still
        // running when the first output appears.
        ASSERT_TRUE (writeAudio (file, makeMidSide (48000 * 4 + 1000 * i), 24));
        inputs.add (file.getFullPathName());
    }

    auto batch = inputs;
    batch.addArray ({ "--jobs", "1", "--block", "1", "--skip-existing", "--out-dir", out.getFullPathName() });

    // Ctrl-C once the first output is in place; one-frame blocks keep the rest of the batch busy.
    const auto finished = [&out] { return out.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*.wav") >= 1; };
    const auto stopped = runDecoder (batch, folder, finished);
    // 130 is 128 plus SIGINT's number 2, the shell's code for a program ended by an interrupt.
    ASSERT_EQ (stopped.exitCode, 130) << stopped.err;

    const auto done = out.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.wav");
    ASSERT_GE (done.size(), 1);
    // At least one output must still be missing, or the resume below would have nothing left to
    // decode.
    ASSERT_LT (done.size(), inputs.size()) << "the batch finished before it could be interrupted";
    // Hidden files are what the visible count left out; none may remain after the interrupt.
    EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a half-written output was left";

    std::map<juce::String, juce::MemoryBlock> before;

    for (const auto& file : done)
        before[file.getFileName()] = contentOf (file);

    // The same command again, with a report: only what is missing is decoded.
    auto again = batch;
    again.addArray ({ "--report", path ("report.csv") });
    const auto resumed = runDecoder (again, folder);
    ASSERT_EQ (resumed.exitCode, 0) << resumed.err;

    // Every output present before the resume must be skipped and only the rest decoded.
    const auto skipped = (int) before.size();
    EXPECT_TRUE (resumed.out.endsWith ("6 inputs: " + juce::String (6 - skipped) + " decoded, " + juce::String (skipped) + " skipped, 0 failed\n"))
        << resumed.out;
    // The test expects take0, the first input, to be among those already done and skipped.
    EXPECT_TRUE (resumed.out.contains (out.getChildFile ("take0.wav").getFullPathName() + ": exists; skipped\n")) << resumed.out;

    const auto report = juce::StringArray::fromLines (folder.getChildFile ("report.csv").loadFileAsString().trimEnd());
    // A header line plus one row per input.
    ASSERT_EQ (report.size(), 7);
    // A skipped row has empty measurement fields and n/a for the rest, with the reason in two
    // columns.
    EXPECT_EQ (report[1], inputs[0] + "," + out.getChildFile ("take0.wav").getFullPathName()
                              + ",,,,,,,,,,,skipped: the output exists,n/a,n/a,n/a,n/a,n/a,n/a,n/a,n/a,n/a,,,,,,skipped: the output exists");

    // Skipped outputs must keep their bytes exactly.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ (contentOf (out.getChildFile (name)), bytes) << name << " was touched";

    // What a batch that was never interrupted writes.
    auto clean = inputs;
    clean.addArray ({ "--quiet", "--out-dir", ref.getFullPathName() });
    ASSERT_EQ (runDecoder (clean, folder).exitCode, 0);

    // The resumed outputs must match a clean run byte for byte, so the interrupt leaves no trace
    // in them.
    for (const auto& input : inputs)
        EXPECT_EQ (contentOf (out.getChildFile (juce::File (input).getFileName())), contentOf (ref.getChildFile (juce::File (input).getFileName())))
            << input;
}

TEST_F (Pipelines, gnuParallelSpreadsABatchAndWritesWhatOneProcessWrites)
{
    if (! juce::File ("/usr/bin/parallel").existsAsFile())
        GTEST_SKIP() << "GNU parallel is not installed (scripts/bootstrap installs it)";

    const auto in = folder.getChildFile ("in");
    ASSERT_TRUE (in.createDirectory() && folder.getChildFile ("ref").createDirectory() && folder.getChildFile ("spread").createDirectory());
    juce::StringArray names, single { "--quiet", "--out-dir", path ("ref") };

    for (int i = 0; i < 7; ++i)
    {
        // Seven takes of different lengths; take 4 is AIFF, take 2 is 16-bit and take 5 is at 44.1
        // kHz, so the spread batch meets mixed formats.
        const auto file = in.getChildFile ("take " + juce::String (i) + (i == 4 ? ".aiff" : ".wav"));
        ASSERT_TRUE (writeAudio (file, makeMidSide (5000 + 333 * i), i == 2 ? 16 : 24, i == 5 ? 44100.0 : 48000.0));
        single.add (file.getFullPathName());
        names.add (file.getFileName());
    }

    ASSERT_EQ (runDecoder (single, folder).exitCode, 0);

    // The recipe in docs/decoder.md, with this machine as the only host and two job slots on it.
    const juce::String recipe ("find \"$PWD/in\" -type f -print0 | HOME=\"$PWD\" parallel --will-cite --pipe --recend '\\0' -N 2 "
                               "--sshlogin 2/: \"$decode\" --quiet --jobs 1 --files-from - --null --skip-existing --out-dir \"$PWD/spread\" 2> err.txt");

    // The second run finds every output present and, with --skip-existing, must still exit 0,
    // print nothing to stderr and leave the outputs as they were.
    for (int run = 0; run < 2; ++run)
    {
        const auto outcome = pipeline (recipe);
        EXPECT_EQ (outcome.stages, allStagesSucceeded2) << "run " << run << ": " << outcome.err;
        EXPECT_EQ (outcome.err, "") << "run " << run;

        for (const auto& name : names)
        {
            const auto expected = contentOf (folder.getChildFile ("ref").getChildFile (name));
            ASSERT_GT (expected.getSize(), 0u) << name;
            EXPECT_EQ (contentOf (folder.getChildFile ("spread").getChildFile (name)), expected) << "run " << run << ": " << name;
        }
    }
}

TEST_F (Pipelines, aTerminalIsNoPlaceForAudioOnEitherSide)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("take.wav"), makeMidSide (1000), 24));

    // script(1) gives the decoder a terminal for both standard input and standard output.
    for (const auto& [arguments, message] : { std::pair { "- none.wav", "standard input is a terminal; send audio into it through a pipe" },
                                              std::pair { "take.wav -", "standard output is a terminal; send the audio to a file or a pipe" } })
    {
        // script runs the decoder on a pseudo-terminal and with -e exits with the decoder's code;
        // the terminal's output goes to err.txt, which is where the message is read from.
        const auto outcome = pipeline (juce::String ("script -qec \"\\\"$decode\\\" ") + arguments + "\" /dev/null > err.txt");
        // The decoder must exit 2 and write no output.
        EXPECT_EQ (outcome.stages[0], "2") << arguments;
        EXPECT_TRUE (outcome.err.contains (message)) << arguments << ": " << outcome.err;
        EXPECT_FALSE (folder.getChildFile ("none.wav").exists());
    }
}

TEST_F (Pipelines, aStreamsReportGivesWhatTheFilesReportGives)
{
    // Its iXML after the audio, where a stream shows the scene and take only at its end.
    auto take = broadcastWave (Kind::wav, 24, false, 48000 * 5);
    // The take's chunks are replaced: bext and the recorder's own chunk before the audio, iXML and
    // cue after it.
    take.before = { bextChunk(), recorderOwnChunk() };
    take.after = { ixmlChunk(), cueChunk() };
    write ("take.wav", take);
    decodeFile ("take.wav", "file-out.wav", { "--report", path ("file.csv") });

    // The decoder reads stdin and writes into a pipe to cat, so it can seek on neither side.
    const auto outcome = pipeline ("cat take.wav | \"$decode\" --quiet --report stream.csv - - 2> err.txt | cat > out.wav");
    EXPECT_EQ (outcome.stages, allStagesSucceeded3) << outcome.err;

    const auto fromFile = readReport (folder.getChildFile ("file.csv")), fromStream = readReport (folder.getChildFile ("stream.csv"));
    ASSERT_EQ (fromFile.size(), 1u);
    ASSERT_EQ (fromStream.size(), 1u);

    // Every column except input, output and warnings must match the file's report.
    for (const auto& [column, value] : fromFile[0])
        if (column != "input" && column != "output" && column != "warnings")
            EXPECT_EQ (fromStream[0].at (column), value) << column;

    // The scene and start timecode come from the iXML, which the stream reaches only after its
    // audio.
    EXPECT_EQ (fromStream[0].at ("scene"), "12");
    EXPECT_EQ (fromStream[0].at ("start_timecode"), "10:00:00.000");
    EXPECT_EQ (fromStream[0].at ("input"), "standard input");
}
