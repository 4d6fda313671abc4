// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutWriter.h"

#include <cmath>

namespace decode
{
namespace
{
    using namespace juce;

    // The largest value a 32-bit size field holds; beyond it an AIFF cannot be written and a WAV
    // becomes RF64.
    constexpr uint64_t largest32 = 0xffffffffu;

    /** An 80-bit extended float, as AIFF stores its sample rate. */
    void toExtended (double value, uint8_t* out)
    {
        // Zero and negative rates leave all ten bytes zero.
        std::memset (out, 0, 10);

        if (value <= 0.0)
            return;

        int exponent = 0;
        const auto fraction = std::frexp (value, &exponent);   // value = fraction * 2^exponent, fraction in [0.5, 1)
        // Scaling the fraction, which lies in [0.5, 1), by 2^64 always sets the mantissa's top
        // bit, the explicit integer bit of the 80-bit format.
        const auto mantissa = (uint64_t) std::ldexp (fraction, 64);
        // The fraction is below 1, hence exponent - 1. For 48000 Hz, 48000 = 0.732421875 × 2^16,
        // so the biased exponent is 15 + 16383 = 16398.
        const auto biased = (uint16_t) (exponent - 1 + 16383);

        // Exponent then mantissa, each most significant byte first, as AIFF is big-endian.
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
    // The header goes out at construction; every later write and finish refuses to run if it
    // failed.
    headerWritten = layout.streamed ? writeStreamedHeader() : writeHeader (*output);
}

bool LayoutWriter::writeChunk (juce::OutputStream& out, const Chunk& chunk) const
{
    // The size field excludes the pad byte that follows odd-sized data, which keeps the next chunk
    // on an even offset.
    const auto size = (uint32_t) chunk.data.getSize();

    return out.write (chunk.id.data(), 4)
        && (layout.isWave ? out.writeInt ((int) size) : out.writeIntBigEndian ((int) size))
        && (size == 0 || out.write (chunk.data.getData(), chunk.data.getSize()))
        && ((size & 1) == 0 || out.writeByte (0));
}

// Leaves the stream after the field it wrote; callers that continue writing must move back
// themselves.
bool LayoutWriter::writeSize (juce::OutputStream& out, int64_t position, uint32_t size) const
{
    return out.setPosition (position)
        && (layout.isWave ? out.writeInt ((int) size) : out.writeIntBigEndian ((int) size));
}

// A streamed output cannot seek back, so every size has to be settled before the header is sent.
bool LayoutWriter::writeStreamedHeader()
{
    // Built in memory, where the sizes can still be filled in, then written out once.
    juce::MemoryOutputStream header;

    if (! writeHeader (header))
        return false;

    const auto headerBytes = (uint64_t) header.getDataSize();

    if (layout.framesToCome.has_value())
    {
        // 1000 frames of 24-bit stereo give 1000 × 6 = 6000 audio bytes.
        const auto audioBytes = *layout.framesToCome * (uint64_t) (layout.numChannels * layout.bitsPerSample / 8);
        auto fileSize = headerBytes + audioBytes + (audioBytes & 1);

        // Chunks added later with addChunksAfterAudio are not counted here, and finish then fails
        // for a streamed file that has any.
        for (const auto& chunk : layout.chunks)
            if (chunk.afterAudio)
                fileSize += 8 + chunk.data.getSize() + (chunk.data.getSize() & 1);

        if (! writeSizes (header, fileSize, audioBytes, *layout.framesToCome))
            return false;
    }
    else
    {
        // What a reader of a pipe takes for "up to the end of the stream", as ffmpeg writes it.
        if (! layout.isWave || ! writeSize (header, riffSizePosition, 0xffffffffu) || ! writeSize (header, audioSizePosition, 0xffffffffu)
            || (layout.isFloat && ! writeSize (header, factPosition, 0xffffffffu)))
            return false;
    }

    return output->write (header.getData(), header.getDataSize());
}

// Records where each size field lies so writeSizes and rewriteChunks can patch them once the audio
// is written.
bool LayoutWriter::writeHeader (juce::OutputStream& out)
{
    const auto bytesPerFrame = layout.numChannels * layout.bitsPerSample / 8;
    auto ok = true;

    const auto id = [&] (const char* fourCharacters) { ok = ok && out.write (fourCharacters, 4); };
    // Each placeholder stores its position and writes a zero size to be patched later.
    const auto placeholder = [&] (int64_t& position) { position = out.getPosition(); ok = ok && out.writeInt (0); };

    if (layout.isWave)
    {
        id ("RIFF");
        placeholder (riffSizePosition);
        id ("WAVE");

        // Room for the ds64 chunk, should the file grow beyond 4 GB.
        id ("JUNK");
        // 28 bytes is the ds64 body writeSizes may put here: three 8-byte sizes and a 4-byte table
        // count, so the chunk can be renamed in place.
        ok = ok && out.writeInt (28);
        ds64Position = out.getPosition();
        ok = ok && out.writeRepeatedByte (0, 28);

        id ("fmt ");
        // Float files get an 18-byte fmt chunk, format 3, with a trailing zero extension size; PCM
        // gets 16 bytes, format 1. The byte rate for 48000 Hz 24-bit stereo is 48000 × 6 = 288000.
        ok = ok && out.writeInt (layout.isFloat ? 18 : 16)
                && out.writeShort (layout.isFloat ? 3 : 1)
                && out.writeShort ((short) layout.numChannels)
                && out.writeInt ((int) layout.sampleRate)
                && out.writeInt ((int) (uint32_t) ((uint64_t) layout.sampleRate * (uint64_t) bytesPerFrame))
                && out.writeShort ((short) bytesPerFrame)
                && out.writeShort ((short) layout.bitsPerSample);

        if (layout.isFloat)
        {
            ok = ok && out.writeShort (0);
            id ("fact");
            ok = ok && out.writeInt (4);
            placeholder (factPosition);
        }
    }
    else
    {
        id ("FORM");
        placeholder (riffSizePosition);
        id ("AIFF");
        id ("COMM");
        // COMM holds 18 bytes: channels (2), frame count (4), bits (2) and the 10-byte rate.
        ok = ok && out.writeIntBigEndian (18) && out.writeShortBigEndian ((short) layout.numChannels);
        placeholder (framesPosition);
        ok = ok && out.writeShortBigEndian ((short) layout.bitsPerSample);
        uint8_t rate[10];
        toExtended (layout.sampleRate, rate);
        ok = ok && out.write (rate, 10);
    }

    for (const auto& chunk : layout.chunks)
    {
        if (! chunk.afterAudio)
        {
            // The +8 skips the chunk's id and size, so the recorded position is where its data
            // starts; positions are stored in chunk order for rewriteChunks.
            dataPositions.push_back (out.getPosition() + 8);
            ok = ok && writeChunk (out, chunk);
        }
    }

    id (layout.isWave ? "data" : "SSND");
    placeholder (audioSizePosition);

    if (! layout.isWave)
        ok = ok && out.writeInt (0) && out.writeInt (0);   // offset and block size

    // finish measures the audio's length from here.
    audioStart = out.getPosition();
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

    // Computed in 64 bits so the product cannot overflow before the cast: 512 frames of 16-bit
    // stereo give 2048 bytes.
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
    // The frame count is advanced whether or not the stream write succeeds.
    return output->write (bytes, (size_t) numBytes);
}

bool LayoutWriter::writeFloats (const float* const* channels, int numFrames)
{
    if (! headerWritten)
        return false;

    if (numFrames <= 0)
        return true;

    // The fourth field asks for big-endian bytes for AIFF and the fifth for unsigned 8-bit WAV, as
    // the reader's coding does.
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

void LayoutWriter::addChunksAfterAudio (std::vector<Chunk> chunks)
{
    // These chunks are written only by finish, after the audio and any after-audio chunks of the
    // layout.
    laterChunks.insert (laterChunks.end(), std::make_move_iterator (chunks.begin()), std::make_move_iterator (chunks.end()));
}

// A replacement must keep the chunk's size, since a written chunk is overwritten in place; a chunk
// whose replacement differs in size is left unchanged and the result is false.
bool LayoutWriter::rewriteChunks (const char* id, const std::function<juce::MemoryBlock (const juce::MemoryBlock&)>& change)
{
    auto ok = true;
    size_t before = 0;

    for (auto* chunks : { &layout.chunks, &laterChunks })
    {
        for (auto& chunk : *chunks)
        {
            const auto written = chunks == &layout.chunks && ! chunk.afterAudio;
            // Pre-audio chunks of the layout are counted in order whether or not they match, so
            // `index` lines up with the positions writeHeader recorded.
            const auto index = written ? before++ : 0;

            if (! chunk.is (id))
                continue;

            const auto changed = change (chunk.data);

            if (changed.getSize() != chunk.data.getSize())
            {
                ok = false;
                continue;
            }

            chunk.data = changed;

            // Chunks not yet written are changed only in memory, and finish writes them as
            // changed.
            if (! written)
                continue;

            const auto end = output->getPosition();
            // A streamed header cannot be revisited, so rewriting a written chunk fails there;
            // otherwise the position is restored so audio continues where it stopped.
            ok = ok && ! layout.streamed && output->setPosition (dataPositions[index])
                 && output->write (changed.getData(), changed.getSize()) && output->setPosition (end);
        }
    }

    return ok;
}

bool LayoutWriter::finish()
{
    if (! headerWritten)
        return false;

    // The audio's length is measured from the stream itself, counting everything written since the
    // header.
    const auto audioBytes = (uint64_t) (output->getPosition() - audioStart);
    // An odd-sized audio chunk gets its pad byte before any later chunk.
    auto ok = (audioBytes & 1) == 0 || output->writeByte (0);

    for (const auto& chunk : layout.chunks)
        if (chunk.afterAudio)
            ok = ok && writeChunk (*output, chunk);

    if (! ok)
        return false;

    // A streamed header has announced its size already.
    if (layout.streamed)
        return laterChunks.empty() && (! layout.framesToCome.has_value() || *layout.framesToCome == framesWritten);

    for (const auto& chunk : laterChunks)
        if (! writeChunk (*output, chunk))
            return false;

    const auto fileSize = (uint64_t) output->getPosition();
    // Returns to the end after patching sizes near the start.
    return writeSizes (*output, fileSize, audioBytes, framesWritten) && output->setPosition ((int64_t) fileSize);
}

bool LayoutWriter::writeSizes (juce::OutputStream& out, uint64_t fileSize, uint64_t audioBytes, uint64_t frames)
{
    if (! layout.isWave)
    {
        // AIFF has no way to state sizes beyond 32 bits.
        return fileSize - 8 <= largest32
            && writeSize (out, riffSizePosition, (uint32_t) (fileSize - 8))
            && writeSize (out, framesPosition, (uint32_t) frames)
            && writeSize (out, audioSizePosition, (uint32_t) (audioBytes + 8));
    }

    // Sizes beyond 32 bits: RF64, its sizes in the ds64 chunk and all ones where they do not fit.
    isRf64 = fileSize - 8 > largest32 || audioBytes > largest32;
    auto ok = true;

    if (isRf64)
    {
        // The RIFF size becomes all ones, the JUNK chunk reserved by writeHeader is renamed ds64
        // in place and filled with the real file size, audio size and frame count and an empty
        // table, and the data size is set to all ones.
        ok = out.setPosition (0) && out.write ("RF64", 4) && out.writeInt (-1)
          && out.setPosition (ds64Position - 8) && out.write ("ds64", 4)
          && out.setPosition (ds64Position)
          && out.writeInt64 ((juce::int64) (fileSize - 8))
          && out.writeInt64 ((juce::int64) audioBytes)
          && out.writeInt64 ((juce::int64) frames)
          && out.writeInt (0)
          && writeSize (out, audioSizePosition, 0xffffffffu);
    }
    else
    {
        ok = writeSize (out, riffSizePosition, (uint32_t) (fileSize - 8)) && writeSize (out, audioSizePosition, (uint32_t) audioBytes);
    }

    if (layout.isFloat)
        ok = ok && writeSize (out, factPosition, frames > largest32 ? 0xffffffffu : (uint32_t) frames);

    return ok;
}
}
