// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace decode
{
    /** How a file stores its interleaved samples. */
    struct SampleCoding
    {
        int numChannels = 2;
        int bitsPerSample = 24;       // 8, 16, 24, 32, or 32 and 64 for floats
        bool isFloat = false;
        bool isBigEndian = false;
        bool isUnsigned8 = false;     // WAV's 8-bit samples; AIFF's are signed

        int bytesPerFrame() const noexcept { return numChannels * bitsPerSample / 8; }
    };

    /** The bytes beyond the samples that a buffer for decodeSamples or encodeSamples needs: the
        vector paths move four 16-bit samples (8 bytes) as 16 bytes at a time. */
    constexpr int spareBytes = 8;

    /** File bytes into float channels, nullptr for channels not wanted: the values JUCE's readers
        and AudioFormatReader::read give, in one pass. */
    void decodeSamples (const SampleCoding& coding, const void* bytes, float* const* channels, int numFrames,
                        bool allowVectors = true) noexcept;

    // With allowVectors false, only the plain loops run: the reference the vector paths must match.

    /** Float channels into file bytes: the bytes JUCE's writers write from
        AudioFormatWriter::writeFromFloatArrays, in one pass. */
    void encodeSamples (const SampleCoding& coding, const float* const* channels, void* bytes, int numFrames,
                        bool allowVectors = true) noexcept;

    /** Float channels as a file of the coding holds them: the values decodeSamples gives of the
        bytes encodeSamples writes, clipped and rounded to the depth, without the bytes; at most
        eight channels. */
    void quantiseSamples (const SampleCoding& coding, const float* const* channels, float* const* stored, int numFrames,
                          bool allowVectors = true) noexcept;
}
