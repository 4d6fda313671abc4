// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutWriter.h"

#include <cmath>

namespace decode
{
namespace
{
    using namespace juce;

    constexpr uint64_t largest32 = 0xffffffffu;

    /** An 80-bit extended float, as AIFF stores its sample rate. */
    void toExtended (double value, uint8_t* out)
    {
        std::memset (out, 0, 10);

        if (value <= 0.0)
            return;

        int exponent = 0;
        const auto fraction = std::frexp (value, &exponent);   // value = fraction * 2^exponent, fraction in [0.5, 1)
        const auto mantissa = (uint64_t) std::ldexp (fraction, 64);
        const auto biased = (uint16_t) (exponent - 1 + 16383);

        out[0] = (uint8_t) (biased >> 8);
        out[1] = (uint8_t) biased;

        for (int i = 0; i < 8; ++i)
            out[2 + i] = (uint8_t) (mantissa >> (56 - 8 * i));
    }
}

LayoutWriter::LayoutWriter (juce::OutputStream* stream, OutputLayout layoutToUse)
    : juce::AudioFormatWriter (stream, layoutToUse.isWave ? "WAV file" : "AIFF file", layoutToUse.sampleRate,
                               (unsigned int) layoutToUse.numChannels, (unsigned int) layoutToUse.bitsPerSample),
      layout (std::move (layoutToUse))
{
    usesFloatingPointData = layout.isFloat;
    headerWritten = writeHeader();
}

bool LayoutWriter::writeChunk (const Chunk& chunk)
{
    const auto size = (uint32_t) chunk.data.getSize();

    return output->write (chunk.id.data(), 4)
        && (layout.isWave ? output->writeInt ((int) size) : output->writeIntBigEndian ((int) size))
        && (size == 0 || output->write (chunk.data.getData(), chunk.data.getSize()))
        && ((size & 1) == 0 || output->writeByte (0));
}

bool LayoutWriter::writeSize (int64_t position, uint32_t size)
{
    return output->setPosition (position)
        && (layout.isWave ? output->writeInt ((int) size) : output->writeIntBigEndian ((int) size));
}

bool LayoutWriter::writeHeader()
{
    const auto bytesPerFrame = layout.numChannels * layout.bitsPerSample / 8;
    auto ok = true;

    const auto id = [&] (const char* fourCharacters) { ok = ok && output->write (fourCharacters, 4); };
    const auto placeholder = [&] (int64_t& position) { position = output->getPosition(); ok = ok && output->writeInt (0); };

    if (layout.isWave)
    {
        id ("RIFF");
        placeholder (riffSizePosition);
        id ("WAVE");

        // Room for the ds64 chunk, should the file grow beyond 4 GB.
        id ("JUNK");
        ok = ok && output->writeInt (28);
        ds64Position = output->getPosition();
        ok = ok && output->writeRepeatedByte (0, 28);

        id ("fmt ");
        ok = ok && output->writeInt (layout.isFloat ? 18 : 16)
                && output->writeShort (layout.isFloat ? 3 : 1)
                && output->writeShort ((short) layout.numChannels)
                && output->writeInt ((int) layout.sampleRate)
                && output->writeInt ((int) (uint32_t) ((uint64_t) layout.sampleRate * (uint64_t) bytesPerFrame))
                && output->writeShort ((short) bytesPerFrame)
                && output->writeShort ((short) layout.bitsPerSample);

        if (layout.isFloat)
        {
            ok = ok && output->writeShort (0);
            id ("fact");
            ok = ok && output->writeInt (4);
            placeholder (factPosition);
        }
    }
    else
    {
        id ("FORM");
        placeholder (riffSizePosition);
        id ("AIFF");
        id ("COMM");
        ok = ok && output->writeIntBigEndian (18) && output->writeShortBigEndian ((short) layout.numChannels);
        placeholder (framesPosition);
        ok = ok && output->writeShortBigEndian ((short) layout.bitsPerSample);
        uint8_t rate[10];
        toExtended (layout.sampleRate, rate);
        ok = ok && output->write (rate, 10);
    }

    for (const auto& chunk : layout.chunks)
        if (! chunk.afterAudio)
            ok = ok && writeChunk (chunk);

    id (layout.isWave ? "data" : "SSND");
    placeholder (audioSizePosition);

    if (! layout.isWave)
        ok = ok && output->writeInt (0) && output->writeInt (0);   // offset and block size

    audioStart = output->getPosition();
    return ok;
}

template <typename Endianness>
void LayoutWriter::convert (void* dest, const int* const* source, int numFrames) const
{
    using namespace juce;

    const auto channels = layout.numChannels;

    if (layout.isFloat)
    {
        AudioFormatWriter::WriteHelper<AudioData::Float32, AudioData::Float32, Endianness>::write (dest, channels, source, numFrames);
        return;
    }

    switch (layout.bitsPerSample)
    {
        case 8:
            // WAV stores 8-bit samples unsigned, AIFF signed.
            if (layout.isWave)
                AudioFormatWriter::WriteHelper<AudioData::UInt8, AudioData::Int32, Endianness>::write (dest, channels, source, numFrames);
            else
                AudioFormatWriter::WriteHelper<AudioData::Int8, AudioData::Int32, Endianness>::write (dest, channels, source, numFrames);
            break;

        case 16: AudioFormatWriter::WriteHelper<AudioData::Int16, AudioData::Int32, Endianness>::write (dest, channels, source, numFrames); break;
        case 24: AudioFormatWriter::WriteHelper<AudioData::Int24, AudioData::Int32, Endianness>::write (dest, channels, source, numFrames); break;
        default: AudioFormatWriter::WriteHelper<AudioData::Int32, AudioData::Int32, Endianness>::write (dest, channels, source, numFrames); break;
    }
}

bool LayoutWriter::write (const int** samples, int numSamples)
{
    if (! headerWritten)
        return false;

    if (numSamples <= 0)
        return true;

    const auto numBytes = (int) ((int64_t) numSamples * layout.numChannels * layout.bitsPerSample / 8);

    if (numBytes > bytesCapacity)
    {
        bytes.malloc ((size_t) (numBytes + spareBytes));
        bytesCapacity = numBytes;
    }

    if (layout.isWave)
        convert<juce::AudioData::LittleEndian> (bytes, samples, numSamples);
    else
        convert<juce::AudioData::BigEndian> (bytes, samples, numSamples);

    framesWritten += (uint64_t) numSamples;
    return output->write (bytes, (size_t) numBytes);
}

bool LayoutWriter::writeFloats (const float* const* channels, int numFrames)
{
    if (! headerWritten)
        return false;

    if (numFrames <= 0)
        return true;

    const SampleCoding coding { layout.numChannels, layout.bitsPerSample, layout.isFloat, ! layout.isWave,
                                layout.isWave && layout.bitsPerSample == 8 };
    const auto numBytes = (int) ((int64_t) numFrames * coding.bytesPerFrame());

    if (numBytes > bytesCapacity)
    {
        bytes.malloc ((size_t) (numBytes + spareBytes));
        bytesCapacity = numBytes;
    }

    encodeSamples (coding, channels, bytes, numFrames);
    framesWritten += (uint64_t) numFrames;
    return output->write (bytes, (size_t) numBytes);
}

bool LayoutWriter::finish()
{
    if (! headerWritten)
        return false;

    const auto audioBytes = (uint64_t) (output->getPosition() - audioStart);
    auto ok = (audioBytes & 1) == 0 || output->writeByte (0);

    for (const auto& chunk : layout.chunks)
        if (chunk.afterAudio)
            ok = ok && writeChunk (chunk);

    const auto fileSize = (uint64_t) output->getPosition();

    if (! ok)
        return false;

    if (! layout.isWave)
    {
        // AIFF has no way to state sizes beyond 32 bits.
        return fileSize - 8 <= largest32
            && writeSize (riffSizePosition, (uint32_t) (fileSize - 8))
            && writeSize (framesPosition, (uint32_t) framesWritten)
            && writeSize (audioSizePosition, (uint32_t) (audioBytes + 8))
            && output->setPosition ((int64_t) fileSize);
    }

    // Sizes beyond 32 bits: RF64, its sizes in the ds64 chunk and all ones where they do not fit.
    isRf64 = fileSize - 8 > largest32 || audioBytes > largest32;

    if (isRf64)
    {
        ok = output->setPosition (0) && output->write ("RF64", 4) && output->writeInt (-1)
          && output->setPosition (ds64Position - 8) && output->write ("ds64", 4)
          && output->setPosition (ds64Position)
          && output->writeInt64 ((juce::int64) (fileSize - 8))
          && output->writeInt64 ((juce::int64) audioBytes)
          && output->writeInt64 ((juce::int64) framesWritten)
          && output->writeInt (0)
          && writeSize (audioSizePosition, 0xffffffffu);
    }
    else
    {
        ok = writeSize (riffSizePosition, (uint32_t) (fileSize - 8)) && writeSize (audioSizePosition, (uint32_t) audioBytes);
    }

    if (layout.isFloat)
        ok = ok && writeSize (factPosition, framesWritten > largest32 ? 0xffffffffu : (uint32_t) framesWritten);

    return ok && output->setPosition ((int64_t) fileSize);
}
}
