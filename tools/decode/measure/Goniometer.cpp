// SPDX-License-Identifier: GPL-3.0-or-later
#include "Goniometer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 // The AVX2 path is compiled only for x86 with GCC or Clang; its target attribute lets it build
 // without AVX2 enabled globally, and add checks at run time that the processor can run it.
 #define TERVANE_GONIOMETER_AVX 1
 #include <immintrin.h>
#else
 #define TERVANE_GONIOMETER_AVX 0
#endif

namespace decode
{
namespace
{
    // The grid's centre, 96 for a size of 192; a sample's distance from here sets its level.
    constexpr auto half = (float) Goniometer::size * 0.5f;
    // A power of 1e-6 is 10·log10(1e-6) = -60 dB, so samples below it would fall inside the centre
    // and are dropped instead.
    constexpr auto floorPower = 1.0e-6f; // Goniometer::floorDecibels
    // 10·log10(2): multiplying a base-2 log of power by this gives decibels.
    constexpr auto decibelsPerOctaveOfPower = 3.0103f;

    // log2 to a few hundredths, from the float's exponent and a parabola through its mantissa:
    // plenty to place a sample on the grid, at a fraction of std::log's cost.
    constexpr auto parabolaA = -0.34484843f, parabolaB = 2.02466578f, parabolaC = 0.67487759f;

    // Called only with power above the floor, so never with zero, a negative value or NaN.
    float roughLog2 (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const auto exponent = (float) ((int) ((bits >> 23) & 0xff) - 127);
        // Forces the exponent field to the bias so the mantissa reads as a float in [1, 2) for the
        // parabola.
        bits = (bits & 0x7fffff) | 0x3f800000;
        float m;
        std::memcpy (&m, &bits, sizeof (m));
        return exponent + (parabolaA * m + parabolaB) * m - parabolaC;
    }

    /** The cells of frames [first, n), -1 for a sample below the floor. */
    void cellsOf (const float* left, const float* right, int first, int n, int32_t* cells) noexcept
    {
        for (int i = first; i < n; ++i)
        {
            const auto m = 0.5f * (left[i] + right[i]), s = 0.5f * (left[i] - right[i]);
            const auto power = m * m + s * s;

            // Written as a negated greater-than so that a NaN power also counts as below the
            // floor.
            if (! (power > floorPower))
            {
                cells[i] = -1;
                continue;
            }

            // Clamping to 0 dB puts anything above full scale on the edge.
            const auto decibels = std::min (0.0f, roughLog2 (power) * decibelsPerOctaveOfPower);
            // Dividing by the magnitude of (m, s) keeps the sample's angle; the level sets the
            // distance. At 0 dB the factor is 1 and the distance 95.5 cells; at -60 dB it is 0.
            const auto radius = (half - 0.5f) * (1.0f - decibels / (float) Goniometer::floorDecibels) / std::sqrt (power);
            // With left = right = 1, s = 0 and m = 1 give x = 96, y = (int) 0.5 = 0: the top row,
            // centred. The clamp keeps truncated results within the grid.
            const auto x = std::clamp ((int) (half - s * radius), 0, Goniometer::size - 1);
            const auto y = std::clamp ((int) (half - m * radius), 0, Goniometer::size - 1);
            cells[i] = y * Goniometer::size + x;
        }
    }

   #if TERVANE_GONIOMETER_AVX
    /** Eight frames a step, each operation as the plain path does it; returns the frames done. */
    __attribute__ ((target ("avx2"))) int cellsAvx2 (const float* left, const float* right, int n, int32_t* cells) noexcept
    {
        const auto one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
        const auto lastCell = _mm256_set1_epi32 (Goniometer::size - 1);
        int i = 0;

        // Only whole groups of eight; cellsOf picks up the remaining frames from the returned
        // index.
        for (; i + 8 <= n; i += 8)
        {
            const auto l = _mm256_loadu_ps (left + i), r = _mm256_loadu_ps (right + i);
            const auto m = _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_add_ps (l, r));
            const auto s = _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_sub_ps (l, r));
            const auto measured = _mm256_add_ps (_mm256_mul_ps (m, m), _mm256_mul_ps (s, s));
            // An ordered greater-than is false for NaN, matching the plain path's negated test.
            const auto counts = _mm256_cmp_ps (measured, _mm256_set1_ps (floorPower), _CMP_GT_OQ);
            // Lanes below the floor get a power of 1 so that the log and square root see a
            // harmless value; their cells are replaced by -1 at the store.
            const auto power = _mm256_blendv_ps (one, measured, counts);

            const auto bits = _mm256_castps_si256 (power);
            const auto exponent = _mm256_cvtepi32_ps (_mm256_sub_epi32 (_mm256_and_si256 (_mm256_srli_epi32 (bits, 23), _mm256_set1_epi32 (0xff)),
                                                                        _mm256_set1_epi32 (127)));
            const auto mantissa = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi32 (0x7fffff)),
                                                                        _mm256_set1_epi32 (0x3f800000)));
            const auto parabola = _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (parabolaA), mantissa),
                                                                _mm256_set1_ps (parabolaB)), mantissa);
            const auto log2 = _mm256_sub_ps (_mm256_add_ps (exponent, parabola), _mm256_set1_ps (parabolaC));
            const auto level = _mm256_mul_ps (log2, _mm256_set1_ps (decibelsPerOctaveOfPower));

            // std::min (0, level): level where it is below zero.
            const auto decibels = _mm256_blendv_ps (zero, level, _mm256_cmp_ps (level, zero, _CMP_LT_OQ));
            const auto scale = _mm256_sub_ps (one, _mm256_div_ps (decibels, _mm256_set1_ps ((float) Goniometer::floorDecibels)));
            const auto radius = _mm256_div_ps (_mm256_mul_ps (_mm256_set1_ps (half - 0.5f), scale), _mm256_sqrt_ps (power));

            // Truncating conversion, as the plain path's (int) cast.
            const auto y = _mm256_cvttps_epi32 (_mm256_sub_ps (_mm256_set1_ps (half), _mm256_mul_ps (m, radius)));
            const auto x = _mm256_cvttps_epi32 (_mm256_sub_ps (_mm256_set1_ps (half), _mm256_mul_ps (s, radius)));
            // min then max is the plain path's std::clamp.
            const auto row = _mm256_max_epi32 (_mm256_min_epi32 (y, lastCell), _mm256_setzero_si256());
            const auto column = _mm256_max_epi32 (_mm256_min_epi32 (x, lastCell), _mm256_setzero_si256());
            const auto cell = _mm256_add_epi32 (_mm256_mullo_epi32 (row, _mm256_set1_epi32 (Goniometer::size)), column);
            // The per-lane masks are all ones or all zeros, so a bytewise blend selects whole
            // cells.
            _mm256_storeu_si256 ((__m256i*) (cells + i), _mm256_blendv_epi8 (_mm256_set1_epi32 (-1), cell, _mm256_castps_si256 (counts)));
        }

        return i;
    }
   #endif
} // namespace

Goniometer::Goniometer (tervane::VectorPath p) : path (p)
{
}

void Goniometer::add (const float* left, const float* right, int numFrames) noexcept
{
    constexpr int batch = 256;
    int32_t cells[batch];

    for (int start = 0; start < numFrames; start += batch)
    {
        const auto n = std::min (batch, numFrames - start);
        int done = 0;

       #if TERVANE_GONIOMETER_AVX
        // Both the configured path and the running processor must allow AVX2.
        if (path >= tervane::VectorPath::avx2 && tervane::canRun (tervane::VectorPath::avx2))
            done = cellsAvx2 (left + start, right + start, n, cells);
       #endif

        // Finishes the frames the vector path left, or all of them when done is 0.
        cellsOf (left + start, right + start, done, n, cells);

        for (int i = 0; i < n; ++i)
        {
            if (cells[i] < 0)
                continue;

            // Counts halve together before any could overflow, which keeps the picture as it is.
            if (++counts[(size_t) cells[i]] == 0x80000000u)
                for (auto& c : counts)
                    c /= 2;
        }
    }
}

std::vector<uint8_t> Goniometer::finish()
{
    // On a log scale, so that where a take mostly sits and where it strays both show.
    const auto most = std::log1p ((double) *std::max_element (counts.begin(), counts.end()));
    std::vector<uint8_t> density (counts.size());

    for (size_t i = 0; i < counts.size(); ++i)
        density[i] = counts[i] == 0 ? 0 : (uint8_t) std::max (1L, std::lround (255.0 * std::log1p ((double) counts[i]) / most));

    counts = {};
    return density;
}
} // namespace decode
