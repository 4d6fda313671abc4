// SPDX-License-Identifier: GPL-3.0-or-later
// Takes as field recorders write them, built byte by byte from the chunk layouts: Broadcast Wave
// with bext, iXML, cue markers and labels and a chunk of the recorder's own, RF64, AIFF with
// markers and comments; and the damage a dead battery leaves.
#pragma once

#include "DecoderFixture.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tervane::testing
{
    struct RawChunk
    {
        std::string id;
        juce::MemoryBlock data;
    };

    inline juce::MemoryBlock bytesOf (const std::string& text)
    {
        return { text.data(), text.size() };
    }

    inline void appendLittleEndian (juce::MemoryBlock& block, uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            block.append (std::array<uint8_t, 1> { (uint8_t) (value >> (8 * i)) }.data(), 1);
    }

    inline void appendBigEndian (juce::MemoryBlock& block, uint64_t value, int numBytes)
    {
        for (int i = numBytes; --i >= 0;)
            block.append (std::array<uint8_t, 1> { (uint8_t) (value >> (8 * i)) }.data(), 1);
    }

    inline void appendText (juce::MemoryBlock& block, const std::string& text, size_t fieldSize)
    {
        std::string field (fieldSize, '\0');
        std::copy_n (text.begin(), std::min (text.size(), fieldSize), field.begin());
        block.append (field.data(), field.size());
    }

    /** The TimeReference the bext chunks below carry: 10:00:00:00 at 48 kHz. */
    constexpr uint64_t takeTimeReference = 48000ull * 3600ull * 10ull;

    /** A version 2 bext chunk with every field set, and a coding history of one line. */
    inline RawChunk bextChunk()
    {
        juce::MemoryBlock b;
        appendText (b, "Scene 12 take 3, forest edge", 256);
        appendText (b, "FieldRec 8", 32);
        appendText (b, "USFRC0123456789ABCDEFGHIJ", 32);
        appendText (b, "2026-12-01", 10);
        appendText (b, "14:03:22", 8);
        appendLittleEndian (b, takeTimeReference, 8);
        appendLittleEndian (b, 2, 2);                        // version
        for (int i = 0; i < 64; ++i)
            appendLittleEndian (b, (uint64_t) (0x20 + i), 1);   // UMID
        appendLittleEndian (b, (uint64_t) (int16_t) -2300, 2);  // loudness value, range, true peak,
        appendLittleEndian (b, 700, 2);                          // momentary and short-term maxima
        appendLittleEndian (b, (uint64_t) (int16_t) -150, 2);
        appendLittleEndian (b, (uint64_t) (int16_t) -1800, 2);
        appendLittleEndian (b, (uint64_t) (int16_t) -2000, 2);
        appendText (b, "", 180);                             // reserved
        b.append ("A=PCM,F=48000,W=24,M=stereo,T=FieldRec 8\r\n", 42);
        return { "bext", b };
    }

    inline RawChunk ixmlChunk()
    {
        return { "iXML", bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<IXML_VERSION>2.10</IXML_VERSION>\n"
                                  "<PROJECT>Forest</PROJECT>\n<SCENE>12</SCENE>\n<TAKE>3</TAKE>\n<CIRCLED>TRUE</CIRCLED>\n"
                                  "<NOTE>wind from the east</NOTE>\n<TRACK_LIST>\n<TRACK_COUNT>2</TRACK_COUNT>\n"
                                  "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
                                  "<NAME>MID</NAME></TRACK>\n"
                                  "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>"
                                  "<NAME>SIDE</NAME></TRACK>\n</TRACK_LIST>\n</BWFXML>\n") };
    }

    /** Two cue points, at frames 10 and 200. */
    inline RawChunk cueChunk()
    {
        juce::MemoryBlock b;
        appendLittleEndian (b, 2, 4);

        for (const auto& [id, frame] : { std::pair { 1, 10 }, std::pair { 2, 200 } })
        {
            appendLittleEndian (b, (uint64_t) id, 4);
            appendLittleEndian (b, (uint64_t) frame, 4);
            b.append ("data", 4);
            appendLittleEndian (b, 0, 4);
            appendLittleEndian (b, 0, 4);
            appendLittleEndian (b, (uint64_t) frame, 4);
        }

        return { "cue ", b };
    }

    /** Labels and a note for the cue points, in a LIST of type adtl. */
    inline RawChunk adtlChunk()
    {
        juce::MemoryBlock b;
        b.append ("adtl", 4);

        const auto sub = [&b] (const char* id, uint32_t cue, const std::string& text)
        {
            const auto size = 4 + text.size() + 1;
            b.append (id, 4);
            appendLittleEndian (b, size, 4);
            appendLittleEndian (b, cue, 4);
            b.append (text.c_str(), text.size() + 1);

            if (size & 1)
                b.append ("", 1);
        };

        sub ("labl", 1, "slate");
        sub ("labl", 2, "bird call");
        sub ("note", 2, "keep this one");
        return { "LIST", b };
    }

    inline RawChunk infoChunk()
    {
        juce::MemoryBlock b;
        b.append ("INFO", 4);
        b.append ("ICMT", 4);
        appendLittleEndian (b, 12, 4);
        b.append ("dawn chorus", 12);
        return { "LIST", b };
    }

    /** A chunk no one here knows, of odd size, so that it needs its pad byte. */
    inline RawChunk recorderOwnChunk()
    {
        return { "zFRC", bytesOf (std::string ("FR8:A1\x01\x02\x03", 9)) };
    }

    inline RawChunk aiffMarkers()
    {
        juce::MemoryBlock b;
        appendBigEndian (b, 2, 2);

        for (const auto& [id, frame, name] : { std::tuple { 1, 10, std::string ("slate") }, std::tuple { 2, 200, std::string ("bird") } })
        {
            appendBigEndian (b, (uint64_t) id, 2);
            appendBigEndian (b, (uint64_t) frame, 4);
            const auto length = (uint8_t) name.size();
            b.append (&length, 1);
            b.append (name.data(), name.size());

            if ((name.size() + 1) & 1)
                b.append ("", 1);
        }

        return { "MARK", b };
    }

    inline RawChunk aiffComments()
    {
        juce::MemoryBlock b;
        appendBigEndian (b, 1, 2);
        appendBigEndian (b, 0, 4);     // time stamp
        appendBigEndian (b, 2, 2);     // marker
        const std::string text = "bird call at the second marker";
        appendBigEndian (b, text.size(), 2);
        b.append (text.data(), text.size());
        return { "COMT", b };
    }

    //==============================================================================
    /** A take as a recorder writes it, or as a dead battery leaves it. */
    struct RecorderFile
    {
        enum class Kind { wav, rf64, aiff };

        Kind kind = Kind::wav;
        int bits = 24;
        bool isFloat = false;
        double sampleRate = 48000.0;
        juce::AudioBuffer<float> audio;
        std::vector<RawChunk> before, after;   // chunks around the audio

        std::optional<uint64_t> declaredAudioBytes;   // in place of the true length of the audio
        std::optional<uint32_t> declaredAiffFrames;
        std::optional<size_t> cutAt;                  // the file ends after this many bytes

        int bytesPerFrame() const { return audio.getNumChannels() * bits / 8; }

        juce::MemoryBlock audioBytes() const
        {
            // Written into a block of the whole size: growing it a byte at a time copies it
            // over and over where the allocator cannot grow it in place, as under ASan.
            const auto numBytes = bits / 8;
            juce::MemoryBlock b ((size_t) (audio.getNumSamples() * audio.getNumChannels() * numBytes));
            auto* out = static_cast<uint8_t*> (b.getData());
            const auto bigEndian = kind == Kind::aiff;

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                for (int c = 0; c < audio.getNumChannels(); ++c)
                {
                    const auto v = audio.getSample (c, i);
                    uint64_t word;

                    if (isFloat)
                    {
                        uint32_t floatBits;
                        std::memcpy (&floatBits, &v, 4);
                        word = floatBits;
                    }
                    else
                    {
                        const auto scale = (double) ((int64_t) 1 << (bits - 1));
                        const auto quantised = juce::jlimit (-scale, scale - 1.0, std::round ((double) v * scale));
                        word = (uint64_t) (int64_t) quantised;
                    }

                    for (int k = 0; k < numBytes; ++k)
                        *out++ = (uint8_t) (word >> (8 * (bigEndian ? numBytes - 1 - k : k)));
                }
            }

            return b;
        }

        static void appendChunk (juce::MemoryBlock& file, const RawChunk& chunk, bool bigEndian)
        {
            file.append (chunk.id.data(), 4);

            if (bigEndian)
                appendBigEndian (file, chunk.data.getSize(), 4);
            else
                appendLittleEndian (file, chunk.data.getSize(), 4);

            file.append (chunk.data.getData(), chunk.data.getSize());

            if (chunk.data.getSize() & 1)
                file.append ("", 1);
        }

        juce::MemoryBlock build() const
        {
            const auto pcm = audioBytes();
            juce::MemoryBlock file;

            if (kind == Kind::aiff)
            {
                file.append ("FORM\0\0\0\0AIFF", 12);
                juce::MemoryBlock common;
                appendBigEndian (common, (uint64_t) audio.getNumChannels(), 2);
                appendBigEndian (common, declaredAiffFrames.value_or ((uint32_t) audio.getNumSamples()), 4);
                appendBigEndian (common, (uint64_t) bits, 2);
                const uint8_t rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
                common.append (rate48k, 10);
                appendChunk (file, { "COMM", common }, true);

                for (const auto& c : before)
                    appendChunk (file, c, true);

                file.append ("SSND", 4);
                appendBigEndian (file, declaredAudioBytes.value_or (pcm.getSize() + 8), 4);
                appendBigEndian (file, 0, 8);
            }
            else
            {
                const auto rf64 = kind == Kind::rf64;
                file.append (rf64 ? "RF64\xff\xff\xff\xffWAVE" : "RIFF\0\0\0\0WAVE", 12);

                if (rf64)
                {
                    juce::MemoryBlock ds64;
                    appendLittleEndian (ds64, 0, 8);   // the file's size, set below
                    appendLittleEndian (ds64, declaredAudioBytes.value_or (pcm.getSize()), 8);
                    appendLittleEndian (ds64, (uint64_t) audio.getNumSamples(), 8);
                    appendLittleEndian (ds64, 0, 4);
                    appendChunk (file, { "ds64", ds64 }, false);
                }

                juce::MemoryBlock format;
                appendLittleEndian (format, isFloat ? 3 : 1, 2);
                appendLittleEndian (format, (uint64_t) audio.getNumChannels(), 2);
                appendLittleEndian (format, (uint64_t) sampleRate, 4);
                appendLittleEndian (format, (uint64_t) sampleRate * (uint64_t) bytesPerFrame(), 4);
                appendLittleEndian (format, (uint64_t) bytesPerFrame(), 2);
                appendLittleEndian (format, (uint64_t) bits, 2);
                appendChunk (file, { "fmt ", format }, false);

                for (const auto& c : before)
                    appendChunk (file, c, false);

                file.append ("data", 4);
                appendLittleEndian (file, rf64 ? 0xffffffffu : declaredAudioBytes.value_or (pcm.getSize()), 4);
            }

            file.append (pcm.getData(), pcm.getSize());

            if (pcm.getSize() & 1)
                file.append ("", 1);

            for (const auto& c : after)
                appendChunk (file, c, kind == Kind::aiff);

            // The container's size, as a recorder that finished its file writes it.
            auto* bytes = static_cast<uint8_t*> (file.getData());
            const auto size = file.getSize() - 8;

            for (int i = 0; i < 4; ++i)
                bytes[4 + i] = kind == Kind::aiff ? (uint8_t) (size >> (24 - 8 * i))
                                                  : kind == Kind::rf64 ? 0xff : (uint8_t) (size >> (8 * i));

            if (kind == Kind::rf64)
                for (int i = 0; i < 8; ++i)
                    bytes[20 + i] = (uint8_t) ((uint64_t) size >> (8 * i));

            if (cutAt.has_value())
                file.setSize (std::min (*cutAt, file.getSize()));

            return file;
        }
    };

    /** A Broadcast Wave take with bext, iXML and a chunk of the recorder's own before the audio,
        cue markers, labels and INFO after it. */
    inline RecorderFile broadcastWave (RecorderFile::Kind kind, int bits, bool isFloat, int frames = 1000)
    {
        RecorderFile take;
        take.kind = kind;
        take.bits = bits;
        take.isFloat = isFloat;
        take.audio = makeMidSide (frames);
        take.before = { bextChunk(), ixmlChunk(), recorderOwnChunk() };
        take.after = { cueChunk(), adtlChunk(), infoChunk() };
        return take;
    }

    /** An AIFF take with comments before the audio and markers after it. */
    inline RecorderFile aiffTake (int frames = 1000)
    {
        RecorderFile take;
        take.kind = RecorderFile::Kind::aiff;
        take.audio = makeMidSide (frames);
        take.before = { aiffComments() };
        take.after = { aiffMarkers() };
        return take;
    }

    /** The same audio with nothing around it and nothing wrong with it: what the take decodes to. */
    inline RecorderFile plainCopy (const RecorderFile& take, int frames)
    {
        RecorderFile plain;
        plain.kind = take.kind == RecorderFile::Kind::aiff ? RecorderFile::Kind::aiff : RecorderFile::Kind::wav;
        plain.bits = take.bits;
        plain.isFloat = take.isFloat;
        plain.audio.makeCopyOf (take.audio);
        plain.audio.setSize (take.audio.getNumChannels(), frames, true);
        return plain;
    }
}
