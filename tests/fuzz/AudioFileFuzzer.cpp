// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a WAV, RF64 or AIFF file: no crash, no hang, no read outside the input, every frame
// the reader gives, as integers and as floats, taken from the input's own bytes, and the chunks
// and frames written back as a new file read again exactly. The same bytes as a stream on
// standard input, FLAC too: no crash, no hang, no frames the bytes do not hold.
#include "AudioFileLayout.h"
#include "LayoutReader.h"
#include "LayoutWriter.h"
#include "StreamReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "invariant broken: %s\n", what);
            std::abort();
        }
    }

    /** A sample as the reader must give it, worked out from the bytes apart from the reader: the
        integer scaled to 32 bits, or the float's bits. */
    int32_t expectedSample (const decode::AudioFileLayout& layout, const uint8_t* p)
    {
        const auto bytes = layout.bitsPerSample / 8;
        uint64_t word = 0;

        for (int i = 0; i < bytes; ++i)
            word |= (uint64_t) p[layout.isBigEndian ? bytes - 1 - i : i] << (8 * i);

        if (layout.isFloat && bytes == 8)
        {
            double d;
            std::memcpy (&d, &word, 8);
            const auto f = (float) d;
            int32_t bits;
            std::memcpy (&bits, &f, 4);
            return bits;
        }

        if (layout.isFloat)
            return (int32_t) (uint32_t) word;

        if (bytes == 1 && layout.isWave())
            return (int32_t) ((uint32_t) ((int) word - 128) << 24);

        return (int32_t) ((uint32_t) word << (32 - 8 * bytes));
    }
}

// libFuzzer calls this for every input it tries.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The same bytes down a pipe: read once to the end, never more frames than the bytes hold.
    {
        auto opened = decode::StreamReader::open (std::make_unique<juce::MemoryInputStream> (data, size, false), "standard input");

        if (auto* reader = std::get_if<std::unique_ptr<decode::StreamReader>> (&opened))
        {
            auto& stream = **reader;
            check (stream.numChannels > 0 && stream.sampleRate > 0.0, "a stream without channels or a rate");

            constexpr int framesPerRead = 64;
            std::vector<float> samples ((size_t) stream.numChannels * framesPerRead);
            std::vector<float*> channels;

            for (int c = 0; c < stream.numChannels; ++c)
                channels.push_back (samples.data() + (size_t) c * framesPerRead);

            for (int got = framesPerRead; got == framesPerRead;)
            {
                got = stream.read (channels.data(), framesPerRead);
                check (got >= 0 && got <= framesPerRead, "a read of more frames than asked for");
            }

            if (stream.layout.has_value())
                check (stream.framesRead * stream.layout->bytesPerFrame <= (int64_t) size, "more frames than the stream holds");
        }
    }

    juce::MemoryInputStream in (data, size, false);
    juce::String problem;
    const auto layout = decode::readLayout (in, problem);

    if (! layout.has_value())
        return 0;

    const auto frames = layout->framesPresent;
    check (frames >= 0 && layout->bytesPerFrame > 0, "a layout without frames of a size");
    check (layout->audioOffset >= 0 && layout->audioOffset + frames * layout->bytesPerFrame <= (int64_t) size,
           "audio beyond the end of the input");

    size_t chunkBytes = 0;

    for (const auto& chunk : layout->chunks)
        chunkBytes += chunk.data.getSize();

    check (chunkBytes <= size, "chunks larger than the input");

    // Every frame from the input's own bytes, where the layout says the audio is.
    decode::LayoutReader reader (new juce::MemoryInputStream (data, size, false), *layout);
    const auto channels = layout->numChannels;
    juce::HeapBlock<int32_t> samples ((size_t) (channels * std::max<int64_t> (frames, 1)));
    std::vector<int*> destinations;

    for (int c = 0; c < channels; ++c)
        destinations.push_back (samples.get() + c * frames);

    check (reader.readSamples (destinations.data(), channels, 0, 0, (int) frames), "the reader failed within the file");

    const auto bytesPerSample = layout->bitsPerSample / 8;

    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            check (destinations[(size_t) c][i] == expectedSample (*layout, data + layout->audioOffset + i * layout->bytesPerFrame + c * bytesPerSample),
                   "a sample that is not the input's");

    // The same frames as floats, as the decoder reads them: the integers scaled as JUCE scales
    // them, or the float samples themselves.
    juce::HeapBlock<float> floatSamples ((size_t) (channels * std::max<int64_t> (frames, 1)));
    std::vector<float*> floatChannels;

    for (int c = 0; c < channels; ++c)
        floatChannels.push_back (floatSamples.get() + c * frames);

    check (reader.readFloats (floatChannels.data(), 0, (int) frames), "the reader failed within the file as floats");

    for (int64_t i = 0; i < frames; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto sample = destinations[(size_t) c][i];
            auto expected = (float) sample * (1.0f / (float) 0x7fffffff);

            if (layout->isFloat)
                std::memcpy (&expected, &sample, 4);

            check (std::memcmp (&floatChannels[(size_t) c][i], &expected, 4) == 0, "a float sample that is not the input's");
        }
    }

    // Written back with the chunks, then read again: the same chunks in the same places, the same frames.
    decode::OutputLayout outputLayout { layout->isWave(), layout->sampleRate, channels,
                                        layout->isFloat ? 32 : layout->bitsPerSample, layout->isFloat, layout->chunks };

    {
        // The floats written back as the decoder writes its output: whole, at the same size.
        auto* floatsWritten = new juce::MemoryOutputStream();
        decode::LayoutWriter writer (floatsWritten, outputLayout);
        check (writer.writeFloats (floatChannels.data(), (int) frames) && writer.finish(), "writing floats back failed");

        juce::MemoryInputStream floatCopy (floatsWritten->getData(), floatsWritten->getDataSize(), false);
        const auto floatLayout = decode::readLayout (floatCopy, problem);
        check (floatLayout.has_value() && floatLayout->framesPresent == frames, "the floats' copy has other frames");
    }

    auto* written = new juce::MemoryOutputStream();
    juce::MemoryBlock copy;
    {
        decode::LayoutWriter writer (written, outputLayout);
        check (writer.write (const_cast<const int**> (destinations.data()), (int) frames) && writer.finish(), "writing back failed");
        copy = written->getMemoryBlock();
    }

    juce::MemoryInputStream again (copy, false);
    const auto reread = decode::readLayout (again, problem);
    check (reread.has_value() && ! reread->isDamaged(), "the copy cannot be read, or reads as damaged");
    check (reread->framesPresent == frames && reread->numChannels == channels, "the copy has other frames");
    check (reread->chunks.size() == layout->chunks.size(), "the copy has other chunks");

    const auto sameBytes = [] (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
    };

    for (size_t i = 0; i < layout->chunks.size(); ++i)
        check (reread->chunks[i].id == layout->chunks[i].id && sameBytes (reread->chunks[i].data, layout->chunks[i].data)
                   && reread->chunks[i].afterAudio == layout->chunks[i].afterAudio,
               "a chunk changed on its way through");

    return 0;
}
