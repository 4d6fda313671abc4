// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutReader.h"

namespace decode
{
// Chooses JUCE's converters by the file's sample format; for float files the int destination
// buffers actually hold floats, as usesFloatingPointData tells callers.
template <typename Endianness>
void LayoutReader::convert (int* const* dest, int numDest, int offset, const void* source, int numFrames) const
{
    using namespace juce;

    const auto channels = layout.numChannels;

    if (layout.isFloat && layout.bitsPerSample == 32)
    {
        AudioFormatReader::ReadHelper<AudioData::Float32, AudioData::Float32, Endianness>::read (dest, offset, numDest, source, channels, numFrames);
        return;
    }

    if (layout.isFloat)
    {
        // 64-bit floats, which JUCE's sample types do not cover: each rounded to a float.
        for (int c = 0; c < numDest; ++c)
        {
            if (dest[c] == nullptr)
                continue;

            // The destination is reinterpreted as floats because the reader reports float data for
            // 64-bit files too.
            auto* out = reinterpret_cast<float*> (dest[c]) + offset;

            for (int i = 0; i < numFrames; ++i)
            {
                juce::uint64 bits = 0;

                // Destination channels beyond the file's keep bits at zero and so read as 0.0.
                // Sample c of frame i lies at byte (i × channels + c) × 8; in stereo, frame 3
                // channel 1 is at byte 56.
                if (c < channels)
                {
                    std::memcpy (&bits, static_cast<const char*> (source) + ((size_t) i * (size_t) channels + (size_t) c) * 8, 8);
                    // Brings the eight bytes into host order before they are reinterpreted as a
                    // double.
                    bits = std::is_same_v<Endianness, AudioData::BigEndian> ? ByteOrder::swapIfLittleEndian (bits)
                                                                            : ByteOrder::swapIfBigEndian (bits);
                }

                double value;
                std::memcpy (&value, &bits, 8);
                out[i] = (float) value;
            }
        }

        return;
    }

    switch (layout.bitsPerSample)
    {
        case 8:
            // WAV stores 8-bit samples unsigned, AIFF signed.
            if (layout.isWave())
                AudioFormatReader::ReadHelper<AudioData::Int32, AudioData::UInt8, Endianness>::read (dest, offset, numDest, source, channels, numFrames);
            else
                AudioFormatReader::ReadHelper<AudioData::Int32, AudioData::Int8, Endianness>::read (dest, offset, numDest, source, channels, numFrames);
            break;

        case 16: AudioFormatReader::ReadHelper<AudioData::Int32, AudioData::Int16, Endianness>::read (dest, offset, numDest, source, channels, numFrames); break;
        case 24: AudioFormatReader::ReadHelper<AudioData::Int32, AudioData::Int24, Endianness>::read (dest, offset, numDest, source, channels, numFrames); break;
        default: AudioFormatReader::ReadHelper<AudioData::Int32, AudioData::Int32, Endianness>::read (dest, offset, numDest, source, channels, numFrames); break;
    }
}

// The reader reports 32 bits for any float file, since 64-bit samples come out as floats. The
// coding marks 8-bit WAV as unsigned, and offsetChannels holds one pointer per file channel for
// readFloatsToTheEnd.
LayoutReader::LayoutReader (juce::InputStream* stream, const AudioFileLayout& layoutToUse)
    : juce::AudioFormatReader (stream, layoutToUse.isWave() ? "WAV file" : "AIFF file"),
      layout (layoutToUse),
      coding { layout.numChannels, layout.bitsPerSample, layout.isFloat, layout.isBigEndian, layout.isWave() && layout.bitsPerSample == 8 },
      offsetChannels ((size_t) layout.numChannels)
{
    sampleRate = layout.sampleRate;
    numChannels = (unsigned int) layout.numChannels;
    lengthInSamples = layout.framesPresent;
    usesFloatingPointData = layout.isFloat;
    bitsPerSample = layout.isFloat ? 32 : (unsigned int) layout.bitsPerSample;
}

template <typename Decode>
int LayoutReader::readInPieces (juce::int64 startFrame, int numFrames, Decode&& decode)
{
    // Reset first so endedInsideFrame describes only this read.
    partialFrame = false;

    // The frame's byte position comes from the layout's audio offset: with audio at byte 44 and
    // 4-byte frames, frame 100 starts at 444. Returns -1 if the stream cannot seek there.
    if (! input->setPosition (layout.audioOffset + startFrame * layout.bytesPerFrame))
        return -1;

    // Reads of about a megabyte, whatever the frame's size.
    const auto framesPerRead = std::max (1, (1 << 20) / layout.bytesPerFrame);
    int done = 0;

    while (done < numFrames)
    {
        const auto frames = std::min (numFrames - done, framesPerRead);
        const auto numBytes = frames * layout.bytesPerFrame;

        // The buffer only grows, and gets spareBytes more than the piece needs.
        if (numBytes > bytesCapacity)
        {
            bytes.malloc ((size_t) (numBytes + spareBytes));
            bytesCapacity = numBytes;
        }

        // A negative read count is treated as nothing read.
        const auto got = std::max (0, input->read (bytes, numBytes));
        // Bytes of a trailing partial frame are not decoded; `decode` only ever sees whole frames.
        const auto whole = got / layout.bytesPerFrame;
        decode (static_cast<const char*> (bytes), done, whole);
        done += whole;

        // A short read ends the whole read; the partial-frame flag records whether it stopped
        // between frames or inside one.
        if (got < numBytes)
        {
            partialFrame = got % layout.bytesPerFrame != 0;
            break;
        }
    }

    return done;
}

bool LayoutReader::readFloats (float* const* channels, juce::int64 startFrame, int numFrames)
{
    // Unlike readFloatsToTheEnd, a request past the known length fails outright rather than being
    // shortened.
    return startFrame + numFrames <= lengthInSamples && readFloatsToTheEnd (channels, startFrame, numFrames) == numFrames;
}

int LayoutReader::readFloatsToTheEnd (float* const* channels, juce::int64 startFrame, int numFrames)
{
    if (startFrame < 0 || numFrames < 0)
        return -1;

    // Clamps to the frames the layout holds: with 1000 frames, start 900 and 500 asked, 100 are
    // read.
    numFrames = (int) std::min<juce::int64> (numFrames, std::max<juce::int64> (0, lengthInSamples - startFrame));

    return readInPieces (startFrame, numFrames, [&] (const char* source, int done, int frames)
    {
        // Each piece writes after the `done` frames already filled, skipping channels the caller
        // passed as nullptr.
        for (size_t c = 0; c < offsetChannels.size(); ++c)
            offsetChannels[c] = channels[c] != nullptr ? channels[c] + done : nullptr;

        decodeSamples (coding, source, offsetChannels.data(), frames);
    });
}

bool LayoutReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    // JUCE's helper zeroes destination samples past lengthInSamples and shortens numSamples to
    // match, so only frames that exist are read.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    // Succeeds only if every requested frame arrived whole.
    return readInPieces (startSampleInFile, numSamples, [&] (const char* source, int done, int frames)
    {
        if (layout.isBigEndian)
            convert<juce::AudioData::BigEndian> (destChannels, numDestChannels, startOffsetInDestBuffer + done, source, frames);
        else
            convert<juce::AudioData::LittleEndian> (destChannels, numDestChannels, startOffsetInDestBuffer + done, source, frames);
    }) == numSamples;
}
}
