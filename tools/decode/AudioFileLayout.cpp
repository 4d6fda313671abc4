// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioFileLayout.h"

#include <cmath>

namespace decode
{
bool isChunkId (const uint8_t* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;

    return true;
}

namespace
{
    constexpr uint32_t allOnes = 0xffffffffu;

    uint16_t le16 (const uint8_t* p) { return (uint16_t) (p[0] | (p[1] << 8)); }
    uint32_t le32 (const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }
    uint64_t le64 (const uint8_t* p) { return (uint64_t) le32 (p) | ((uint64_t) le32 (p + 4) << 32); }
    uint16_t be16 (const uint8_t* p) { return (uint16_t) ((p[0] << 8) | p[1]); }
    uint32_t be32 (const uint8_t* p) { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3]; }

    /** Reads the bytes at a position, all of them or nothing. */
    bool readAt (juce::InputStream& in, int64_t position, void* dest, int numBytes)
    {
        return in.setPosition (position) && in.read (dest, numBytes) == numBytes;
    }

    /** A sample rate as AIFF stores it, an 80-bit extended float; 0 for anything unusable. */
    double extendedToDouble (const uint8_t* p)
    {
        const auto exponent = (int) (be16 (p) & 0x7fff);
        const auto mantissa = ((uint64_t) be32 (p + 2) << 32) | be32 (p + 6);

        if ((p[0] & 0x80) != 0 || exponent == 0 || exponent == 0x7fff)
            return 0.0;

        return std::ldexp ((double) mantissa, exponent - 16383 - 63);
    }

    bool isUsableRate (double rate) { return rate >= 1.0 && rate <= 10.0e6; }

    /** What the file's header tells about where its audio is. */
    struct AudioChunk
    {
        bool found = false;
        int64_t offset = 0;
        uint64_t declaredBytes = 0;
        bool lengthUnknown = false;
    };

    /** The audio runs from its start to the end of the file when its header's length is all ones,
        or 0 while no chunk follows, which is what recorders leave when they lose power. */
    AudioChunk audioChunkAt (juce::InputStream& in, int64_t start, uint64_t declaredBytes, bool is64Bit, bool bigEndian,
                             int64_t fileSize)
    {
        AudioChunk audio { true, start, declaredBytes, false };

        if (declaredBytes == (is64Bit ? UINT64_MAX : (uint64_t) allOnes))
            audio.lengthUnknown = true;

        if (declaredBytes == 0 && start < fileSize)
        {
            uint8_t next[8] = {};
            const auto nextSize = readAt (in, start, next, 8) ? (bigEndian ? be32 (next + 4) : le32 (next + 4)) : allOnes;
            audio.lengthUnknown = ! (isChunkId (next) && start + 8 + (int64_t) nextSize <= fileSize);
        }

        return audio;
    }

    /** Whether a chunk is metadata an output carries, rather than part of how the file describes
        its audio, which an output writes for itself, or padding. */
    bool isPassedOn (const uint8_t* id, bool isWave)
    {
        const auto is = [id] (const char* fourCharacters) { return std::memcmp (id, fourCharacters, 4) == 0; };

        if (isWave)
            return ! (is ("fact") || is ("JUNK") || is ("junk") || is ("PAD ") || is ("FLLR") || is ("ds64") || is ("fmt "));

        return ! (is ("FVER") || is ("COMM"));
    }

    // Larger than any metadata; the decode goes on without such a chunk and says so.
    constexpr int64_t largestChunk = 1 << 28;

    void addChunk (juce::InputStream& in, AudioFileLayout& layout, const uint8_t* id, int64_t body, int64_t size,
                   bool afterAudio)
    {
        Chunk chunk;
        std::memcpy (chunk.id.data(), id, 4);
        chunk.afterAudio = afterAudio;

        if (size <= largestChunk)
        {
            chunk.data.setSize ((size_t) size);

            if (size == 0 || readAt (in, body, chunk.data.getData(), (int) size))
            {
                layout.chunks.push_back (std::move (chunk));
                return;
            }
        }

        layout.chunksLeftOut.add (chunk.name());
    }

    /** A chunk whose length runs past the end of the file: nothing after it can be found. */
    void noteCutOff (AudioFileLayout& layout, const uint8_t* id)
    {
        if (isChunkId (id))
            layout.chunksLeftOut.add (juce::String ((const char*) id, 4));
    }

    void finish (AudioFileLayout& layout, const AudioChunk& audio, int64_t fileSize, std::optional<int64_t> declaredFrames)
    {
        const auto available = std::max<int64_t> (0, fileSize - audio.offset);
        const auto present = audio.lengthUnknown ? available : std::min<int64_t> ((int64_t) std::min<uint64_t> (audio.declaredBytes, (uint64_t) INT64_MAX), available);

        // An offset past the end of the file (an SSND chunk can say so) leaves no audio.
        layout.audioOffset = std::min (audio.offset, fileSize);
        layout.lengthUnknown = audio.lengthUnknown;
        layout.framesPresent = present / layout.bytesPerFrame;
        layout.framesDeclared = declaredFrames.value_or ((int64_t) (audio.declaredBytes / (uint64_t) layout.bytesPerFrame));

        if (declaredFrames.has_value())
            layout.framesPresent = std::min (layout.framesPresent, layout.lengthUnknown ? INT64_MAX : *declaredFrames);
    }

    //==============================================================================
    /** A WAV file's fmt chunk into the layout: its format tag, or nothing if it cannot be read.
        haveFormat says whether its sample size fits its frames. */
    std::optional<int> readWaveFormat (juce::InputStream& in, int64_t body, int64_t size, AudioFileLayout& layout, bool& haveFormat)
    {
        uint8_t format[40] = {};

        if (! readAt (in, body, format, (int) std::min<int64_t> (size, 40)))
            return std::nullopt;

        int formatTag = le16 (format);

        if (formatTag == 0xfffe && size >= 40)
            formatTag = le16 (format + 24);   // the sub-format of an extensible format

        layout.numChannels = le16 (format + 2);
        layout.sampleRate = le32 (format + 4);
        const auto blockAlign = (int) le16 (format + 12);
        const auto bits = (int) le16 (format + 14);

        // Samples are as wide as the frame allows: 24 valid bits in 32-bit words read as 32.
        const auto bytesPerSample = layout.numChannels > 0 && blockAlign % layout.numChannels == 0
                                        ? blockAlign / layout.numChannels : 0;
        layout.bitsPerSample = bytesPerSample * 8;
        layout.bytesPerFrame = blockAlign;
        layout.isFloat = formatTag == 3;
        haveFormat = bits > 0 && bits <= layout.bitsPerSample;
        return formatTag;
    }

    /** An AIFF file's COMM chunk into the layout: the frames its header declares, or nothing if
        it cannot be read. usableSamples says whether tervane-decode reads its coding. */
    std::optional<uint32_t> readAiffCommon (juce::InputStream& in, int64_t body, int64_t size, AudioFileLayout& layout,
                                            bool& usableSamples)
    {
        uint8_t common[22] = {};

        if (! readAt (in, body, common, (int) std::min<int64_t> (size, 22)))
            return std::nullopt;

        layout.numChannels = be16 (common);
        const auto framesInHeader = be32 (common + 2);
        const auto sampleSize = (int) be16 (common + 6);
        layout.sampleRate = extendedToDouble (common + 8);

        // An AIFC file names its coding; a plain AIFF is big-endian integers.
        const auto* compression = layout.container == Container::aifc && size >= 22 ? common + 18 : (const uint8_t*) "NONE";
        const auto is = [compression] (const char* code) { return std::memcmp (compression, code, 4) == 0; };
        const auto isInteger = is ("NONE") || is ("twos") || is ("sowt") || is ("in24") || is ("in32");
        const auto isFloat = is ("fl32") || is ("FL32") || is ("fl64") || is ("FL64");

        layout.bitsPerSample = isFloat ? (is ("fl64") || is ("FL64") ? 64 : 32)
                                       : (is ("in24") ? 24 : is ("in32") ? 32 : ((sampleSize + 7) / 8) * 8);
        layout.isFloat = isFloat;
        layout.isBigEndian = ! is ("sowt");
        usableSamples = (isInteger && layout.bitsPerSample >= 8 && layout.bitsPerSample <= 32 && sampleSize >= 1) || isFloat;
        layout.bytesPerFrame = usableSamples ? layout.numChannels * layout.bitsPerSample / 8 : 0;
        return framesInHeader;
    }

    //==============================================================================
    std::optional<AudioFileLayout> readWave (juce::InputStream& in, const uint8_t* header, int64_t fileSize, juce::String& problem)
    {
        AudioFileLayout layout;
        layout.container = std::memcmp (header, "RIFF", 4) == 0 ? Container::riff : Container::rf64;

        std::optional<uint64_t> dataSize64;
        AudioChunk audio;
        bool haveFormat = false, afterAudio = false;
        int formatTag = 0;

        for (int64_t position = 12; position + 8 <= fileSize;)
        {
            uint8_t chunkHeader[8];

            if (! readAt (in, position, chunkHeader, 8))
                break;

            const auto* id = chunkHeader;
            const auto size = (int64_t) le32 (chunkHeader + 4);

            // Chunk ids are printable; anything else is the file's trailing padding or garbage.
            if (! isChunkId (id))
                break;
            const auto body = position + 8;
            const auto available = fileSize - body;

            if (std::memcmp (id, "data", 4) == 0 && ! audio.found)
            {
                const auto useDs64 = layout.container == Container::rf64 && size == allOnes && dataSize64.has_value();
                audio = audioChunkAt (in, body, useDs64 ? *dataSize64 : (uint64_t) size, useDs64, false, fileSize);

                // Nothing after the audio can be trusted when the header cannot say where it ends.
                if (audio.lengthUnknown || audio.declaredBytes > (uint64_t) std::max<int64_t> (0, available))
                    break;

                afterAudio = true;
                position = body + (int64_t) audio.declaredBytes + (int64_t) (audio.declaredBytes & 1);
                continue;
            }

            if (size > available)
            {
                noteCutOff (layout, id);   // cut off by the end of the file, or a length that cannot be true
                break;
            }

            if (std::memcmp (id, "ds64", 4) == 0 && layout.container == Container::rf64 && size >= 24)
            {
                uint8_t sizes[24];

                if (readAt (in, body, sizes, 24))
                    dataSize64 = le64 (sizes + 8);
            }
            else if (std::memcmp (id, "fmt ", 4) == 0 && size >= 16 && ! haveFormat)
            {
                const auto tag = readWaveFormat (in, body, size, layout, haveFormat);

                if (! tag.has_value())
                    break;

                formatTag = *tag;
            }
            else if (isPassedOn (id, true))
            {
                addChunk (in, layout, id, body, size, afterAudio);
            }

            position = body + size + (size & 1);
        }

        const auto usableSamples = (formatTag == 1 && (layout.bitsPerSample >= 8 && layout.bitsPerSample <= 32))
                                || (formatTag == 3 && (layout.bitsPerSample == 32 || layout.bitsPerSample == 64));

        if (! haveFormat || ! usableSamples || layout.numChannels < 1 || ! isUsableRate (layout.sampleRate))
        {
            problem = "its samples are coded in a way tervane-decode cannot read";
            return std::nullopt;
        }

        if (! audio.found)
        {
            problem = "it holds no audio";
            return std::nullopt;
        }

        finish (layout, audio, fileSize, std::nullopt);
        return layout;
    }

    //==============================================================================
    std::optional<AudioFileLayout> readAiff (juce::InputStream& in, const uint8_t* header, int64_t fileSize, juce::String& problem)
    {
        AudioFileLayout layout;
        layout.container = std::memcmp (header + 8, "AIFF", 4) == 0 ? Container::aiff : Container::aifc;
        layout.isBigEndian = true;

        AudioChunk audio;
        std::optional<uint32_t> framesInHeader;
        bool afterAudio = false, usableSamples = false;

        for (int64_t position = 12; position + 8 <= fileSize;)
        {
            uint8_t chunkHeader[8];

            if (! readAt (in, position, chunkHeader, 8))
                break;

            const auto* id = chunkHeader;
            const auto size = (int64_t) be32 (chunkHeader + 4);

            if (! isChunkId (id))
                break;
            const auto body = position + 8;
            const auto available = fileSize - body;

            if (std::memcmp (id, "SSND", 4) == 0 && ! audio.found)
            {
                uint8_t offsets[8];

                if (available < 8 || ! readAt (in, body, offsets, 8))
                    break;

                const auto offset = (int64_t) be32 (offsets);
                audio = audioChunkAt (in, body + 8 + offset, (uint64_t) size, false, true, fileSize);

                if (! audio.lengthUnknown)
                    audio.declaredBytes = size >= 8 + offset ? (uint64_t) (size - 8 - offset) : 0;

                if (audio.lengthUnknown || size > available)
                    break;

                afterAudio = true;
                position = body + size + (size & 1);
                continue;
            }

            if (size > available)
            {
                noteCutOff (layout, id);
                break;
            }

            if (std::memcmp (id, "COMM", 4) == 0 && size >= 18 && ! framesInHeader.has_value())
            {
                framesInHeader = readAiffCommon (in, body, size, layout, usableSamples);

                if (! framesInHeader.has_value())
                    break;
            }
            else if (isPassedOn (id, false))
            {
                addChunk (in, layout, id, body, size, afterAudio);
            }

            position = body + size + (size & 1);
        }

        if (! framesInHeader.has_value() || ! usableSamples || layout.numChannels < 1 || ! isUsableRate (layout.sampleRate))
        {
            problem = "its samples are coded in a way tervane-decode cannot read";
            return std::nullopt;
        }

        if (! audio.found)
        {
            problem = "it holds no audio";
            return std::nullopt;
        }

        // A header still at 0 or all ones frames was never finished: the sound chunk's own length
        // tells, or, where that was never finished either, the end of the file.
        if (*framesInHeader == 0 || *framesInHeader == allOnes)
        {
            finish (layout, audio, fileSize, std::nullopt);
            layout.framesDeclared = *framesInHeader;
            return layout;
        }

        finish (layout, audio, fileSize, (int64_t) *framesInHeader);
        return layout;
    }
}

std::optional<AudioFileLayout> readLayout (juce::InputStream& stream, juce::String& problem)
{
    problem.clear();
    const auto fileSize = stream.getTotalLength();
    uint8_t header[12];

    if (fileSize < 12 || ! readAt (stream, 0, header, 12))
        return std::nullopt;

    const auto isWave = (std::memcmp (header, "RIFF", 4) == 0 || std::memcmp (header, "RF64", 4) == 0
                         || std::memcmp (header, "BW64", 4) == 0)
                     && std::memcmp (header + 8, "WAVE", 4) == 0;
    const auto isAiff = std::memcmp (header, "FORM", 4) == 0
                     && (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0);

    if (isWave)
        return readWave (stream, header, fileSize, problem);

    if (isAiff)
        return readAiff (stream, header, fileSize, problem);

    return std::nullopt;
}

void readChunksAfterAudio (juce::InputStream& stream, AudioFileLayout& layout)
{
    const auto size = stream.getTotalLength();

    for (int64_t position = 0; position + 8 <= size;)
    {
        uint8_t header[8];

        if (! readAt (stream, position, header, 8) || ! isChunkId (header))
            break;

        const auto chunkSize = (int64_t) (layout.isWave() ? le32 (header + 4) : be32 (header + 4));
        const auto body = position + 8;

        if (chunkSize > size - body)
        {
            noteCutOff (layout, header);
            break;
        }

        if (isPassedOn (header, layout.isWave()))
            addChunk (stream, layout, header, body, chunkSize, true);

        position = body + chunkSize + (chunkSize & 1);
    }
}
}
