// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's sample conversions: the vector paths give the bytes and the values of the plain
// loops, and the plain loops those of JUCE's own readers and writers.
#include "SampleCoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    // Half of the draws come from the table of specials and the rest are uniform over [-1.2, 1.2),
    // which reaches past full scale on both sides; zero, NaN, the infinities and values a fraction
    // of 2^-23 or 2^-15 from zero are all in the table.
    std::vector<float> awkwardFloats (std::mt19937& random, int count)
    {
        std::uniform_real_distribution<float> uniform (-1.2f, 1.2f);
        std::uniform_int_distribution<int> pick (0, 11);
        const float specials[] = { 1.0f, -1.0f, std::nextafter (1.0f, 0.0f), -std::nextafter (1.0f, 0.0f), 0.0f, -0.0f,
                                   std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 1.0e-40f, 0.5f / 8388608.0f, 1.5f / 32768.0f };
        std::vector<float> values ((size_t) count);

        for (auto& v : values)
        {
            const auto choice = pick (random);
            // A pick below 6 is doubled and wrapped by the table's twelve entries, so for example
            // a pick of 3 reads entry 6, the quiet NaN.
            v = choice < 6 ? specials[(size_t) choice * 2 % std::size (specials)] : uniform (random);
        }

        return values;
    }
}

TEST (SampleCoding, vectorPathsWriteAndReadWhatThePlainLoopsDo)
{
    std::mt19937 random (7);

    // The vector paths are compared only at 16 and 24 bits.
    for (const auto bits : { 16, 24 })
    {
        const decode::SampleCoding coding { 2, bits, false, false, false };

        // Every count from zero to 41 frames is tried, so runs shorter than any vector width and
        // every leftover tail after whole vectors are covered.
        for (int frames = 0; frames <= 41; ++frames)
        {
            const auto left = awkwardFloats (random, frames), right = awkwardFloats (random, frames);
            const float* channels[] = { left.data(), right.data() };
            // Both buffers get spareBytes past the audio and start filled with 0xaa; the
            // comparison stops spareBytes short of the end, so only the bytes of the frames
            // themselves must agree.
            const auto size = (size_t) (frames * coding.bytesPerFrame() + decode::spareBytes);
            std::vector<uint8_t> fast (size, 0xaa), plain (size, 0xaa);

            // The last argument chooses the vector path (true) or the plain loop (false).
            decode::encodeSamples (coding, channels, fast.data(), frames, true);
            decode::encodeSamples (coding, channels, plain.data(), frames, false);
            ASSERT_TRUE (std::equal (fast.begin(), fast.end() - decode::spareBytes, plain.begin())) << bits << " bits, " << frames;

            std::vector<float> fastLeft ((size_t) frames), fastRight ((size_t) frames), plainLeft ((size_t) frames), plainRight ((size_t) frames);
            float* fastChannels[] = { fastLeft.data(), fastRight.data() };
            float* plainChannels[] = { plainLeft.data(), plainRight.data() };
            // Both decoders read the same plain bytes, so any difference comes from the decoding
            // alone.
            decode::decodeSamples (coding, plain.data(), fastChannels, frames, true);
            decode::decodeSamples (coding, plain.data(), plainChannels, frames, false);
            // Vectors of floats compare element by element with ==, so the two paths must give
            // bit-equal values, not merely close ones.
            ASSERT_EQ (fastLeft, plainLeft) << bits << " bits, " << frames;
            ASSERT_EQ (fastRight, plainRight) << bits << " bits, " << frames;
        }
    }
}

TEST (SampleCoding, plainLoopsMatchJucesOwnWaveReaderAndWriter)
{
    std::mt19937 random (11);
    constexpr int frames = 300;
    auto left = awkwardFloats (random, frames), right = awkwardFloats (random, frames);

    // NaN aside, whose integer JUCE leaves to chance.
    for (auto* v : { &left, &right })
        for (auto& x : *v)
            if (std::isnan (x))
                x = 0.25f;

    // JUCE's WAV writer writes 32 bits as floats; the 32-bit integers are its 32-bit step itself.
    for (const auto bits : { 8, 16, 24 })
    {
        juce::AudioBuffer<float> buffer (2, frames);
        buffer.copyFrom (0, 0, left.data(), frames);
        buffer.copyFrom (1, 0, right.data(), frames);

        juce::MemoryBlock jucesFile;
        {
            // The writer lives in its own scope so that it is destroyed, and the WAV file
            // finished, before jucesFile is read; the writer owns the MemoryOutputStream it is
            // given.
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                new juce::MemoryOutputStream (jucesFile, false), 48000.0, 2, bits, {}, 0));
            ASSERT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        }

        // Only the 8-bit coding sets the fifth field, so that its bytes can match the WAV layout
        // JUCE writes at that depth.
        const decode::SampleCoding coding { 2, bits, false, false, bits == 8 };
        std::vector<uint8_t> ours ((size_t) (frames * coding.bytesPerFrame() + decode::spareBytes));
        const float* channels[] = { left.data(), right.data() };
        decode::encodeSamples (coding, channels, ours.data(), frames);

        // JUCE's header is 44 bytes or more; its audio ends the file.
        const auto* jucesAudio = static_cast<const uint8_t*> (jucesFile.getData()) + jucesFile.getSize() - (size_t) (frames * coding.bytesPerFrame());
        ASSERT_TRUE (std::equal (ours.begin(), ours.end() - decode::spareBytes, jucesAudio)) << bits << " bits";

        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (jucesFile, false), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> jucesRead (2, frames);
        // JUCE reads all frames from the start of the file into both channels; our decoder reads
        // our own bytes, which were just shown to equal JUCE's.
        reader->read (&jucesRead, 0, frames, 0, true, true);

        std::vector<float> readLeft ((size_t) frames), readRight ((size_t) frames);
        float* readChannels[] = { readLeft.data(), readRight.data() };
        decode::decodeSamples (coding, ours.data(), readChannels, frames);

        for (int i = 0; i < frames; ++i)
        {
            ASSERT_EQ (readLeft[(size_t) i], jucesRead.getSample (0, i)) << bits << " bits, frame " << i;
            ASSERT_EQ (readRight[(size_t) i], jucesRead.getSample (1, i)) << bits << " bits, frame " << i;
        }
    }
}

// Decoding the encoded bytes and quantising the floats directly must give equal results at every
// depth, 32 bits included, and for counts from zero to 1000 frames.
TEST (SampleCoding, quantisedSamplesAreWhatTheFileReadsBack)
{
    std::mt19937 random (11);

    for (const auto bits : { 8, 16, 24, 32 })
    {
        const decode::SampleCoding coding { 2, bits, false, false, false };

        for (const auto frames : { 0, 3, 4, 41, 1000 })
        {
            const auto left = awkwardFloats (random, frames), right = awkwardFloats (random, frames);
            const float* channels[] = { left.data(), right.data() };
            std::vector<uint8_t> bytes ((size_t) (frames * coding.bytesPerFrame() + decode::spareBytes));
            std::vector<float> readLeft ((size_t) frames), readRight ((size_t) frames), storedLeft ((size_t) frames),
                storedRight ((size_t) frames);
            float* read[] = { readLeft.data(), readRight.data() };
            float* stored[] = { storedLeft.data(), storedRight.data() };

            decode::encodeSamples (coding, channels, bytes.data(), frames);
            decode::decodeSamples (coding, bytes.data(), read, frames);
            // quantiseSamples goes straight from floats to floats; its output must equal exactly
            // what the bytes decode back to.
            decode::quantiseSamples (coding, channels, stored, frames);
            EXPECT_EQ (storedLeft, readLeft) << bits << " bits, " << frames;
            EXPECT_EQ (storedRight, readRight) << bits << " bits, " << frames;
        }
    }
}
