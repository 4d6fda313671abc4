// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-decode as a user runs it: a folder of real files, the program run from outside, audio
// written and read back.
#pragma once

#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace tervane::testing
{
    using Run = ProgramRun;

    /** Runs the decoder with the arguments; interrupts it with Ctrl-C once interruptWhen says so. */
    inline Run runDecoder (const juce::StringArray& arguments, const juce::File& folder,
                           std::function<bool()> interruptWhen = {})
    {
        return runProgram (TERVANE_DECODE_BINARY, arguments, folder, std::move (interruptWhen));
    }

    /** Left/right test material encoded to mid/side; extra channels repeat the Side. */
    inline juce::AudioBuffer<float> makeMidSide (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        juce::Random random (99);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto left = 0.6f * std::sin (0.013f * (float) i) + 0.1f * (random.nextFloat() - 0.5f);
            const auto right = 0.5f * std::cos (0.029f * (float) i) + 0.1f * (random.nextFloat() - 0.5f);
            buffer.setSample (0, i, 0.5f * (left + right));

            for (int channel = 1; channel < numChannels; ++channel)
                buffer.setSample (channel, i, 0.5f * (left - right));
        }

        return buffer;
    }

    inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, int bits, double rate = 48000.0)
    {
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer;

        if (file.hasFileExtension ("flac"))
            writer.reset (juce::FlacAudioFormat().createWriterFor (stream.release(), rate, (unsigned) buffer.getNumChannels(), bits, {}, 0));
        else if (file.hasFileExtension ("aiff"))
            writer.reset (juce::AiffAudioFormat().createWriterFor (stream.release(), rate, (unsigned) buffer.getNumChannels(), bits, {}, 0));
        else
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.release(), rate, (unsigned) buffer.getNumChannels(), bits, {}, 0));

        return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    /** A word for bash, whatever characters it holds. */
    inline juce::String shellQuoted (const juce::String& text)
    {
        return "'" + text.replace ("'", "'\\''") + "'";
    }

    /** A file's bytes, all of them. */
    inline juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** A CSV report read back as a spreadsheet would: each row a map from the header's column
        names to its fields, quotes undone. */
    inline std::vector<std::map<juce::String, juce::String>> readReport (const juce::File& file)
    {
        std::vector<juce::StringArray> records (1);
        juce::String field;
        bool quoted = false;
        const auto text = file.loadFileAsString();

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quoted && c == '"' && *(p + 1) == '"')
                field += *++p;
            else if (c == '"')
                quoted = ! quoted;
            else if (! quoted && c == '\r')
                continue;   // the report's lines end in CR LF, as CSV's do
            else if (! quoted && (c == ',' || c == '\n'))
            {
                records.back().add (field);
                field.clear();

                if (c == '\n')
                    records.emplace_back();
            }
            else
                field += c;
        }

        std::vector<std::map<juce::String, juce::String>> rows;

        for (size_t r = 1; r < records.size(); ++r)
        {
            if (records[r].isEmpty())
                continue;

            auto& row = rows.emplace_back();

            for (int i = 0; i < records[0].size(); ++i)
                row[records[0][i]] = records[r][i];
        }

        return rows;
    }

    struct ReadBack
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0;
        int bits = 0;
        bool isFloat = false;
        juce::String format;
    };

    inline ReadBack readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // From the stream rather than the name, so that files without an extension are read too.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
        ReadBack result;

        if (reader == nullptr)
            return result;

        result.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bits = (int) reader->bitsPerSample;
        result.isFloat = reader->usesFloatingPointData;
        result.format = reader->getFormatName();
        return result;
    }

    /** What ffmpeg's EBU R 128 meter reads of a file, its last reading of every figure in full:
        "I", "LRA", "true_peaks_ch0" and the rest, as its frame metadata names them; empty if
        ffmpeg failed. */
    inline std::map<juce::String, double> ffmpegLoudness (const juce::File& file)
    {
        const auto metadata = file.getSiblingFile (file.getFileNameWithoutExtension() + "-ffmpeg.txt");
        const auto ffmpeg = runProgram ("/usr/bin/ffmpeg",
                                        { "-nostdin", "-hide_banner", "-i", file.getFullPathName(), "-af",
                                          "ebur128=peak=true:metadata=1,ametadata=mode=print:file=" + metadata.getFullPathName(),
                                          "-f", "null", "-" },
                                        file.getParentDirectory());
        std::map<juce::String, double> last;

        if (ffmpeg.exitCode != 0)
            return last;

        for (const auto& line : juce::StringArray::fromLines (metadata.loadFileAsString()))
            if (line.startsWith ("lavfi.r128."))
                last[line.fromFirstOccurrenceOf ("lavfi.r128.", false, false).upToFirstOccurrenceOf ("=", false, false)] =
                    line.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();

        return last;
    }

    struct DecoderFixture : ::testing::Test
    {
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tervane-decode-test", "", false);
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override { folder.deleteRecursively(); }

        juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

        /** Files in the folder besides the ones named: leftovers of a failed write would show here. */
        juce::StringArray otherFiles (const juce::StringArray& expected) const
        {
            juce::StringArray others;

            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
                if (! expected.contains (f.getFileName()))
                    others.add (f.getFileName());

            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*"))
                others.add (f.getFileName());

            return others;
        }

        juce::File folder;
    };
}
