// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleCoding.h"

#include <juce_core/juce_core.h>

#include <array>

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
#endif

namespace decode
{
namespace
{
    // JUCE reads an integer sample as a 32-bit one, then scales it by this.
    constexpr float fromInt32 = 1.0f / (float) 0x7fffffff;

    // Whole words moved with memcpy, which compiles to one unaligned load or store. A 24-bit
    // sample is read and written as 32 bits: the byte beyond it is the next sample's, written
    // after it, or the buffer's spare byte at the end.
    template <int bytes, bool bigEndian>
    inline uint32_t load (const uint8_t* p) noexcept
    {
        // Starts at zero so that the 1-byte path and the 16-bit path leave every bit above the
        // sample clear; the sign comes later, from the shift in toFloat.
        uint32_t word = 0;

        if constexpr (bytes == 1)
        {
            word = *p;
        }
        else if constexpr (bytes == 2)
        {
            uint16_t half;
            std::memcpy (&half, p, 2);
            // The 16 bits are swapped as 16 bits and then widened with zero bits above them. For
            // example, big-endian bytes 12 34 give 0x1234.
            word = bigEndian ? juce::ByteOrder::swap (half) : half;
        }
        else if constexpr (bytes == 3)
        {
            if constexpr (bigEndian)
            {
                // Big-endian 24-bit samples are built byte by byte, so this branch never reads
                // beyond the sample's three bytes.
                word = ((uint32_t) p[0] << 16) | ((uint32_t) p[1] << 8) | p[2];
            }
            else
            {
                std::memcpy (&word, p, 4);
                // The mask drops the fourth byte, which belongs to the next sample. For example,
                // bytes 01 02 03 xx give 0x030201.
                word &= 0xffffffu;
            }
        }
        else
        {
            std::memcpy (&word, p, 4);
            word = bigEndian ? juce::ByteOrder::swap (word) : word;
        }

        return word;
    }

    template <int bytes, bool bigEndian>
    inline void store (uint8_t* p, uint32_t word) noexcept
    {
        if constexpr (bytes == 1)
        {
            *p = (uint8_t) word;
        }
        else if constexpr (bytes == 2)
        {
            const auto half = bigEndian ? juce::ByteOrder::swap ((uint16_t) word) : (uint16_t) word;
            std::memcpy (p, &half, 2);
        }
        else if constexpr (bytes == 3 && bigEndian)
        {
            // Big-endian 24-bit samples are written byte by byte, so nothing beyond the three
            // bytes changes.
            p[0] = (uint8_t) (word >> 16);
            p[1] = (uint8_t) (word >> 8);
            p[2] = (uint8_t) word;
        }
        else
        {
            // 24-bit little-endian samples land here too. toWord's arithmetic shift leaves a
            // negative sample's top byte at 0xff, and that byte goes into the next sample's place
            // until the next store writes over it.
            const auto full = bigEndian ? juce::ByteOrder::swap (word) : word;
            std::memcpy (p, &full, 4);
        }
    }

    template <int bytes, bool bigEndian, bool isUnsigned>
    void decodeIntegers (const SampleCoding& coding, const uint8_t* source, float* const* channels, int numFrames) noexcept
    {
        // Converts a sample to a float as JUCE does. For an unsigned 8-bit 0x80, the word becomes
        // 0 and the result is 0.0. For 0x00, the word wraps to 0xffffff80, the shift gives
        // 0x80000000, and the result is about -1.0.
        const auto toFloat = [] (const uint8_t* p) noexcept
        {
            auto word = load<bytes, bigEndian> (p);

            if constexpr (isUnsigned)
                word -= 128;

            // The shift puts the sample's top bit at bit 31, so the int32 cast carries the sign. A
            // 24-bit 0xffffff becomes 0xffffff00, which is -256, or about -1.19e-7 after scaling.
            return (float) (int32_t) (word << (32 - 8 * bytes)) * fromInt32;
        };

        const auto numChannels = coding.numChannels;

        // The usual case, a stereo file read whole, in a loop of its own that the compiler can
        // keep tight; then any number of channels, any of them skipped.
        if (numChannels == 2 && channels[0] != nullptr && channels[1] != nullptr)
        {
            // __restrict tells the compiler the two outputs do not overlap each other or the
            // source; callers must keep that true.
            auto* __restrict left = channels[0];
            auto* __restrict right = channels[1];

            for (int i = 0; i < numFrames; ++i)
            {
                // Frame i starts 2 * bytes * i bytes in, with left first. For 24-bit audio, frame
                // 3 starts at byte 18.
                left[i] = toFloat (source + 2 * bytes * i);
                right[i] = toFloat (source + 2 * bytes * i + bytes);
            }

            return;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            // A null channel is skipped, and its samples in each frame are stepped over unread.
            auto* __restrict dest = channels[c];

            if (dest == nullptr)
                continue;

            for (int i = 0; i < numFrames; ++i)
                dest[i] = toFloat (source + (size_t) (numChannels * i + c) * bytes);
        }
    }

    template <int bytes, bool bigEndian, bool isUnsigned>
    void encodeIntegers (const SampleCoding& coding, const float* const* channels, uint8_t* dest, int numFrames) noexcept
    {
        const auto toWord = [] (float value) noexcept
        {
            // As JUCE's writers: a 32-bit sample, clipped and rounded, whose top bits the file keeps.
            const auto sample = (double) value;
            // Clipping happens before the multiply, so only values inside (-1, 1) are scaled and
            // rounded. For example, 0.25 gives round(536870911.75), which is 536870912.
            const auto full = sample <= -1.0 ? std::numeric_limits<int32_t>::min()
                            : sample >= 1.0  ? std::numeric_limits<int32_t>::max()
                                             : (int32_t) juce::roundToInt (std::numeric_limits<int32_t>::max() * sample);
            // The arithmetic shift keeps the sign and the top 8 * bytes bits. For 16 bits,
            // 536870912 (0x20000000) becomes 8192.
            auto word = (uint32_t) (full >> (32 - 8 * bytes));

            // Unsigned 8-bit moves the range up by 128 modulo a byte: -1.0 gives -128, which
            // becomes 0, and 1.0 gives 127, which becomes 255.
            if constexpr (isUnsigned)
                word += 128;

            return word;
        };

        const auto numChannels = coding.numChannels;
        auto* __restrict p = dest;

        // Frame by frame, channel by channel: every store lands in increasing order.
        if (numChannels == 2)
        {
            const auto* __restrict left = channels[0];
            const auto* __restrict right = channels[1];

            for (int i = 0; i < numFrames; ++i, p += 2 * bytes)
            {
                store<bytes, bigEndian> (p, toWord (left[i]));
                store<bytes, bigEndian> (p + bytes, toWord (right[i]));
            }

            return;
        }

        // Every channel pointer must be given here; unlike the decoder, the encoder skips none.
        for (int i = 0; i < numFrames; ++i)
            for (int c = 0; c < numChannels; ++c, p += bytes)
                store<bytes, bigEndian> (p, toWord (channels[c][i]));
    }

    template <bool bigEndian>
    void decodeFloats (const SampleCoding& coding, const uint8_t* source, float* const* channels, int numFrames) noexcept
    {
        // Floats are read at this frame stride from a per-channel start. bytes is 4 for 32-bit and
        // 8 for 64-bit samples.
        const auto stride = coding.bytesPerFrame();
        const auto bytes = coding.bitsPerSample / 8;

        for (int c = 0; c < coding.numChannels; ++c)
        {
            auto* dest = channels[c];

            if (dest == nullptr)
                continue;

            const auto* p = source + c * bytes;

            for (int i = 0; i < numFrames; ++i, p += stride)
            {
                // A 32-bit float's bits are copied as they are, with only the byte order changed.
                if (bytes == 4)
                {
                    const auto word = load<4, bigEndian> (p);
                    std::memcpy (dest + i, &word, 4);
                }
                else
                {
                    // The two 32-bit halves are joined low word first. In big-endian data the high
                    // half comes first in memory, so the low half is read from p + 4.
                    const auto word = (uint64_t) load<4, bigEndian> (p + (bigEndian ? 4 : 0))
                                    | ((uint64_t) load<4, bigEndian> (p + (bigEndian ? 0 : 4)) << 32);
                    double value;
                    std::memcpy (&value, &word, 8);
                    // A 64-bit sample is narrowed to float; values beyond float's range become
                    // infinities.
                    dest[i] = (float) value;
                }
            }
        }
    }

    template <bool bigEndian>
    void encodeFloats (const SampleCoding& coding, const float* const* channels, uint8_t* dest, int numFrames) noexcept
    {
        const auto stride = coding.bytesPerFrame();

        for (int c = 0; c < coding.numChannels; ++c)
        {
            // Each sample is written as a 4-byte float at its channel's place in the frame,
            // advancing by the frame stride.
            auto* p = dest + c * 4;

            for (int i = 0; i < numFrames; ++i, p += stride)
            {
                uint32_t word;
                std::memcpy (&word, channels[c] + i, 4);
                store<4, bigEndian> (p, word);
            }
        }
    }

    template <bool bigEndian>
    void decodeAs (const SampleCoding& coding, const uint8_t* source, float* const* channels, int numFrames) noexcept
    {
        // Floats are checked first, so bitsPerSample picks the integer width only for integer
        // codings.
        if (coding.isFloat)
            return decodeFloats<bigEndian> (coding, source, channels, numFrames);

        switch (coding.bitsPerSample)
        {
            case 8:
                // Only 8-bit samples can be unsigned; isUnsigned8 is not looked at for the other
                // depths.
                if (coding.isUnsigned8)
                    decodeIntegers<1, bigEndian, true> (coding, source, channels, numFrames);
                else
                    decodeIntegers<1, bigEndian, false> (coding, source, channels, numFrames);
                break;

            case 16: decodeIntegers<2, bigEndian, false> (coding, source, channels, numFrames); break;
            case 24: decodeIntegers<3, bigEndian, false> (coding, source, channels, numFrames); break;
            // Any other depth is read as 32-bit integers.
            default: decodeIntegers<4, bigEndian, false> (coding, source, channels, numFrames); break;
        }
    }

    template <bool bigEndian>
    void encodeAs (const SampleCoding& coding, const float* const* channels, uint8_t* dest, int numFrames) noexcept
    {
        if (coding.isFloat)
            return encodeFloats<bigEndian> (coding, channels, dest, numFrames);

        switch (coding.bitsPerSample)
        {
            case 8:
                if (coding.isUnsigned8)
                    encodeIntegers<1, bigEndian, true> (coding, channels, dest, numFrames);
                else
                    encodeIntegers<1, bigEndian, false> (coding, channels, dest, numFrames);
                break;

            case 16: encodeIntegers<2, bigEndian, false> (coding, channels, dest, numFrames); break;
            case 24: encodeIntegers<3, bigEndian, false> (coding, channels, dest, numFrames); break;
            // As in decodeAs, any other depth is written as 32-bit integers.
            default: encodeIntegers<4, bigEndian, false> (coding, channels, dest, numFrames); break;
        }
    }
}

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
namespace
{
    // Stereo 16- and 24-bit little-endian samples, the recorders' usual, eight frames a step with
    // AVX2: the same arithmetic as the loops above, lane by lane, so the same values and bytes.
    template <int bytes>
    __attribute__ ((target ("avx2"))) int decodeStereoAvx2 (const uint8_t* source, float* left, float* right, int numFrames) noexcept
    {
        // Each sample's bytes moved to the top of a 32-bit lane: (word << (32 - 8 * bytes)).
        const auto gather = bytes == 3 ? _mm256_setr_epi8 (-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,
                                                           -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11)
                                       : _mm256_setr_epi8 (-1, -1, 0, 1, -1, -1, 2, 3, -1, -1, 4, 5, -1, -1, 6, 7,
                                                           -1, -1, 0, 1, -1, -1, 2, 3, -1, -1, 4, 5, -1, -1, 6, 7);
        // The scale is the scalar loop's constant, so each lane's product equals the scalar
        // result.
        const auto scale = _mm256_set1_ps (fromInt32);
        const auto pairs = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
        int i = 0;

        // Eight frames are 16 samples: four groups of four, each read as 16 bytes (24-bit groups
        // read 4 bytes beyond their 12, 16-bit ones 8 beyond their 8, which the next group or the
        // spare bytes hold).
        for (; i + 8 <= numFrames; i += 8)
        {
            const auto* p = source + (size_t) i * 2 * bytes;
            // The low 128 bits take frames 0 and 1 from p, and the high 128 bits take frames 2 and
            // 3 from p + 4 * bytes. Each half then holds four samples for the per-lane shuffle.
            const auto lowGroups = _mm256_loadu2_m128i ((const __m128i*) (p + 4 * bytes), (const __m128i*) p);
            const auto highGroups = _mm256_loadu2_m128i ((const __m128i*) (p + 12 * bytes), (const __m128i*) (p + 8 * bytes));
            const auto a = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_shuffle_epi8 (lowGroups, gather)), scale);   // L0 R0 L1 R1 | L2 R2 L3 R3
            const auto b = _mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_shuffle_epi8 (highGroups, gather)), scale);  // L4 R4 L5 R5 | L6 R6 L7 R7
            const auto ap = _mm256_permutevar8x32_ps (a, pairs);   // L0 L1 L2 L3 R0 R1 R2 R3
            const auto bp = _mm256_permutevar8x32_ps (b, pairs);   // L4 L5 L6 L7 R4 R5 R6 R7
            // Control 0x20 joins the low halves of ap and bp, giving L0 to L7. Control 0x31 joins
            // the high halves, giving R0 to R7.
            _mm256_storeu_ps (left + i, _mm256_permute2f128_ps (ap, bp, 0x20));
            _mm256_storeu_ps (right + i, _mm256_permute2f128_ps (ap, bp, 0x31));
        }

        // i is a multiple of 8. The caller's scalar loops decode the fewer than 8 frames left.
        return i;
    }

    // As the scalar loop: clipped at full scale, rounded to the nearest (even) 32-bit step, NaN
    // to 0, then the top bits. Full scale is compared in floats, which is exact.
    template <int bytes>
    __attribute__ ((target ("avx2"))) inline __m128i toWords (__m128 values) noexcept
    {
        auto words = _mm256_cvtpd_epi32 (_mm256_mul_pd (_mm256_cvtps_pd (values),
                                                        _mm256_set1_pd ((double) std::numeric_limits<int32_t>::max())));
        // The clip is applied after the conversion, because a product beyond the int32 range
        // converts to 0x80000000. At exactly 1.0 the product is INT32_MAX, which the blend sets
        // again.
        words = _mm_blendv_epi8 (words, _mm_set1_epi32 (std::numeric_limits<int32_t>::max()),
                                 _mm_castps_si128 (_mm_cmpge_ps (values, _mm_set1_ps (1.0f))));
        words = _mm_blendv_epi8 (words, _mm_set1_epi32 (std::numeric_limits<int32_t>::min()),
                                 _mm_castps_si128 (_mm_cmple_ps (values, _mm_set1_ps (-1.0f))));
        // cmpord is false only for NaN, so the mask turns a NaN lane's word into 0.
        words = _mm_and_si128 (words, _mm_castps_si128 (_mm_cmpord_ps (values, values)));
        // An arithmetic shift keeps the sign, as the scalar >> on int32_t does.
        return _mm_srai_epi32 (words, 32 - 8 * bytes);
    }

    template <int bytes>
    __attribute__ ((target ("avx2"))) int encodeStereoAvx2 (const float* left, const float* right, uint8_t* dest, int numFrames) noexcept
    {
        // The low bytes of each 32-bit word, packed: 4 words into 12 or 8 bytes.
        const auto pack = bytes == 3 ? _mm_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)
                                     : _mm_setr_epi8 (0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
        int i = 0;

        // Four frames a step: each channel's four floats become four words, and the words are
        // interleaved into two 16-byte stores.
        for (; i + 4 <= numFrames; i += 4)
        {
            const auto l = toWords<bytes> (_mm_loadu_ps (left + i));
            const auto r = toWords<bytes> (_mm_loadu_ps (right + i));
            auto* p = dest + (size_t) i * 2 * bytes;

            // L0 R0 L1 R1 and L2 R2 L3 R3, each stored whole; the spare bytes beyond the packed
            // ones are written over by the next store, or land in the buffer's spare bytes.
            _mm_storeu_si128 ((__m128i*) p, _mm_shuffle_epi8 (_mm_unpacklo_epi32 (l, r), pack));
            // For 24-bit audio, the second store starts 12 bytes on and writes over the first
            // store's four spare bytes.
            _mm_storeu_si128 ((__m128i*) (p + 4 * bytes), _mm_shuffle_epi8 (_mm_unpackhi_epi32 (l, r), pack));
        }

        return i;
    }

    template <int bytes>
    __attribute__ ((target ("avx2"))) int quantiseStereoAvx2 (const float* const* channels, float* const* stored, int numFrames) noexcept
    {
        const auto scale = _mm_set1_ps (fromInt32);
        int i = 0;

        // The words the file would hold, read back as the decoding loops read them.
        for (; i + 4 <= numFrames; i += 4)
            for (int c = 0; c < 2; ++c)
                _mm_storeu_ps (stored[c] + i, _mm_mul_ps (_mm_cvtepi32_ps (_mm_slli_epi32 (toWords<bytes> (_mm_loadu_ps (channels[c] + i)),
                                                                                           32 - 8 * bytes)),
                                                          scale));

        return i;
    }

    // Evaluated once, when the program starts; each fast path checks it before using AVX2.
    const bool cpuHasAvx2 = __builtin_cpu_supports ("avx2");

    int quantiseFast (const SampleCoding& coding, const float* const* channels, float* const* stored, int numFrames) noexcept
    {
        // Byte order is not checked, because no bytes are produced here and the values do not
        // depend on it.
        if (! cpuHasAvx2 || coding.isFloat || coding.numChannels != 2)
            return 0;

        if (coding.bitsPerSample == 24) return quantiseStereoAvx2<3> (channels, stored, numFrames);
        if (coding.bitsPerSample == 16) return quantiseStereoAvx2<2> (channels, stored, numFrames);
        return 0;
    }

    /** Frames done by a vector path, for the scalar loops to go on from. */
    int decodeFast (const SampleCoding& coding, const uint8_t* source, float* const* channels, int numFrames) noexcept
    {
        // Both channels are required, because the vector loop writes left and right together.
        if (! cpuHasAvx2 || coding.isFloat || coding.isBigEndian || coding.numChannels != 2
            || channels[0] == nullptr || channels[1] == nullptr)
            return 0;

        if (coding.bitsPerSample == 24) return decodeStereoAvx2<3> (source, channels[0], channels[1], numFrames);
        if (coding.bitsPerSample == 16) return decodeStereoAvx2<2> (source, channels[0], channels[1], numFrames);
        return 0;
    }

    int encodeFast (const SampleCoding& coding, const float* const* channels, uint8_t* dest, int numFrames) noexcept
    {
        if (! cpuHasAvx2 || coding.isFloat || coding.isBigEndian || coding.numChannels != 2)
            return 0;

        if (coding.bitsPerSample == 24) return encodeStereoAvx2<3> (channels[0], channels[1], dest, numFrames);
        if (coding.bitsPerSample == 16) return encodeStereoAvx2<2> (channels[0], channels[1], dest, numFrames);
        return 0;
    }
}
#else
namespace
{
    // Without x86-64 and GCC or Clang, every fast path reports 0 frames, so the scalar loops do
    // all the work.
    int decodeFast (const SampleCoding&, const uint8_t*, float* const*, int) noexcept { return 0; }
    int encodeFast (const SampleCoding&, const float* const*, uint8_t*, int) noexcept { return 0; }
    int quantiseFast (const SampleCoding&, const float* const*, float* const*, int) noexcept { return 0; }
}
#endif

void decodeSamples (const SampleCoding& coding, const void* bytes, float* const* channels, int numFrames, bool allowVectors) noexcept
{
    if (allowVectors)
    {
        // done is 0 or a multiple of 8, and it is above 0 only for stereo with both channels
        // given, so channels[0] and channels[1] are valid below.
        const auto done = decodeFast (coding, static_cast<const uint8_t*> (bytes), channels, numFrames);

        if (done > 0)
        {
            float* rest[] = { channels[0] + done, channels[1] + done };
            // The remaining frames start done * bytesPerFrame bytes in: 8 frames of 24-bit stereo
            // are 48 bytes. allowVectors is false, so the vector path is not tried again.
            decodeSamples (coding, static_cast<const uint8_t*> (bytes) + (size_t) done * (size_t) coding.bytesPerFrame(), rest,
                           numFrames - done, false);
            return;
        }
    }

    // Byte order is picked once per call, and the templates fix it inside the loops.
    if (coding.isBigEndian)
        decodeAs<true> (coding, static_cast<const uint8_t*> (bytes), channels, numFrames);
    else
        decodeAs<false> (coding, static_cast<const uint8_t*> (bytes), channels, numFrames);
}

void encodeSamples (const SampleCoding& coding, const float* const* channels, void* bytes, int numFrames, bool allowVectors) noexcept
{
    if (allowVectors)
    {
        const auto done = encodeFast (coding, channels, static_cast<uint8_t*> (bytes), numFrames);

        // done is a multiple of 4 here, so at most 3 frames are left for the scalar loops.
        if (done > 0)
        {
            const float* rest[] = { channels[0] + done, channels[1] + done };
            encodeSamples (coding, rest, static_cast<uint8_t*> (bytes) + (size_t) done * (size_t) coding.bytesPerFrame(),
                           numFrames - done, false);
            return;
        }
    }

    if (coding.isBigEndian)
        encodeAs<true> (coding, channels, static_cast<uint8_t*> (bytes), numFrames);
    else
        encodeAs<false> (coding, channels, static_cast<uint8_t*> (bytes), numFrames);
}

void quantiseSamples (const SampleCoding& coding, const float* const* channels, float* const* stored, int numFrames,
                      bool allowVectors) noexcept
{
    // A 32-bit float file holds each float's bits unchanged, so the stored values are the inputs
    // themselves.
    if (coding.isFloat && coding.bitsPerSample == 32)
    {
        for (int c = 0; c < coding.numChannels; ++c)
            std::copy (channels[c], channels[c] + numFrames, stored[c]);

        return;
    }

    // The vector path covers whole groups of 4 stereo frames; everything from done onward goes
    // through the byte round trip.
    const auto done = allowVectors ? quantiseFast (coding, channels, stored, numFrames) : 0;

    // The rest by way of the bytes, a stretch at a time.
    constexpr int stretch = 256;
    const auto numChannels = (size_t) coding.numChannels;
    // 256 frames × up to 8 channels × up to 8 bytes a sample, plus spareBytes, is 16392 bytes.
    std::array<uint8_t, stretch * 8 * 8 + spareBytes> bytes;

    for (int start = done; start < numFrames; start += stretch)
    {
        const auto n = std::min (stretch, numFrames - start);
        // Zero-initialised, so the slots for channels beyond numChannels stay null.
        std::array<const float*, 8> from {};
        std::array<float*, 8> to {};

        for (size_t c = 0; c < std::min<size_t> (numChannels, 8); ++c)
        {
            from[c] = channels[c] + start;
            to[c] = stored[c] + start;
        }

        // Both calls run with allowVectors false, so the result is the scalar reference that the
        // vector paths are checked against.
        encodeSamples (coding, from.data(), bytes.data(), n, false);
        decodeSamples (coding, bytes.data(), to.data(), n, false);
    }
}
}
