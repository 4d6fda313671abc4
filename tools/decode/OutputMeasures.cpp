// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputMeasures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#if defined (__x86_64__) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 // The AVX2 path is built only for x86-64 under GCC or Clang, which supply the target attribute
 // and __builtin_cpu_supports; any other build uses the plain loop alone.
 #define TERVANE_MEASURES_AVX2 1
#else
 #define TERVANE_MEASURES_AVX2 0
#endif

namespace decode
{
namespace
{
    // One call's totals: sums of squares of L, R and (L + R) / 2, the sum of L times R, the peaks
    // of the absolute samples, and the count of samples above 1.0.
    struct Sums
    {
        double left = 0.0, right = 0.0, product = 0.0, mono = 0.0;
        float peakLeft = 0.0f, peakRight = 0.0f;
        int64_t beyond = 0;

        // A single infinite or NaN term makes the total non-finite, so this one test covers all
        // four sums.
        bool isFinite() const noexcept { return std::isfinite (left + right + product + mono); }
    };

   #if TERVANE_MEASURES_AVX2
    /** Eight frames a step; the frames after the last whole step are left to the plain loop. */
    __attribute__ ((target ("avx2"))) int addAvx2 (const float* left, const float* right, int numFrames, Sums& sums) noexcept
    {
        // ANDing with this mask clears the sign bit, giving the absolute value of each float.
        const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        const auto one = _mm256_set1_ps (1.0f);
        auto l2 = _mm256_setzero_pd(), r2 = l2, lr = l2, m2 = l2;
        auto peakL = _mm256_setzero_ps(), peakR = peakL;
        auto beyond = _mm256_setzero_si256();
        int i = 0;

        // With 21 frames the loop runs at i = 0 and 8 and returns 16, leaving 5 frames to the
        // plain loop.
        for (; i + 8 <= numFrames; i += 8)
        {
            const auto l = _mm256_loadu_ps (left + i), r = _mm256_loadu_ps (right + i);
            const auto absL = _mm256_and_ps (l, absMask), absR = _mm256_and_ps (r, absMask);

            // maxps keeps its second operand, the running peak, when a sample is NaN.
            peakL = _mm256_max_ps (absL, peakL);
            peakR = _mm256_max_ps (absR, peakR);
            // The ordered compare gives all ones, which is -1 as an integer, in each lane where
            // |x| > 1 and zero for NaN, so subtracting it adds 1 per over.
            beyond = _mm256_sub_epi32 (beyond, _mm256_castps_si256 (_mm256_cmp_ps (absL, one, _CMP_GT_OQ)));
            beyond = _mm256_sub_epi32 (beyond, _mm256_castps_si256 (_mm256_cmp_ps (absR, one, _CMP_GT_OQ)));

            // Each half of the eight floats is widened to four doubles, so the sums build up in
            // double precision as in the plain loop.
            for (const auto half : { 0, 1 })
            {
                const auto ld = _mm256_cvtps_pd (half == 0 ? _mm256_castps256_ps128 (l) : _mm256_extractf128_ps (l, 1));
                const auto rd = _mm256_cvtps_pd (half == 0 ? _mm256_castps256_ps128 (r) : _mm256_extractf128_ps (r, 1));
                const auto md = _mm256_mul_pd (_mm256_add_pd (ld, rd), _mm256_set1_pd (0.5));
                l2 = _mm256_add_pd (l2, _mm256_mul_pd (ld, ld));
                r2 = _mm256_add_pd (r2, _mm256_mul_pd (rd, rd));
                lr = _mm256_add_pd (lr, _mm256_mul_pd (ld, rd));
                m2 = _mm256_add_pd (m2, _mm256_mul_pd (md, md));
            }
        }

        // The lanes are stored and then folded into the scalar totals once, after the loop.
        alignas (32) double d[4][4];
        alignas (32) float f[2][8];
        alignas (32) int32_t n[8];
        _mm256_store_pd (d[0], l2);
        _mm256_store_pd (d[1], r2);
        _mm256_store_pd (d[2], lr);
        _mm256_store_pd (d[3], m2);
        _mm256_store_ps (f[0], peakL);
        _mm256_store_ps (f[1], peakR);
        _mm256_store_si256 ((__m256i*) n, beyond);

        for (int k = 0; k < 4; ++k)
        {
            sums.left += d[0][k];
            sums.right += d[1][k];
            sums.product += d[2][k];
            sums.mono += d[3][k];
        }

        sums.peakLeft = std::max (sums.peakLeft, *std::max_element (f[0], f[0] + 8));
        sums.peakRight = std::max (sums.peakRight, *std::max_element (f[1], f[1] + 8));

        for (const auto count : n)
            sums.beyond += count;

        return i;
    }

    // Tested once, when the program starts, not on every call.
    const bool cpuHasAvx2 = __builtin_cpu_supports ("avx2");
   #endif

    void addPlainFrames (const float* left, const float* right, int numFrames, Sums& sums) noexcept
    {
        for (int i = 0; i < numFrames; ++i)
        {
            const auto l = left[i], r = right[i];

            // Squares are summed only where both samples of the frame are finite, so one bad
            // sample drops its whole frame from all four sums.
            if (std::isfinite (l) && std::isfinite (r))
            {
                const auto ld = (double) l, rd = (double) r, md = (ld + rd) * 0.5;
                sums.left += ld * ld;
                sums.right += rd * rd;
                sums.product += ld * rd;
                sums.mono += md * md;
            }

            // Comparisons with NaN are false: such samples change no peak and no count.
            sums.peakLeft = std::max (sums.peakLeft, std::abs (l) > sums.peakLeft ? std::abs (l) : sums.peakLeft);
            sums.peakRight = std::max (sums.peakRight, std::abs (r) > sums.peakRight ? std::abs (r) : sums.peakRight);
            sums.beyond += (std::abs (l) > 1.0f ? 1 : 0) + (std::abs (r) > 1.0f ? 1 : 0);
        }
    }
}

void OutputMeasures::add (const float* left, const float* right, int numFrames) noexcept
{
    // The call's sums gather in a Sums of their own, so the second pass below can discard them
    // without touching the running totals.
    Sums piece;
    int done = 0;

   #if TERVANE_MEASURES_AVX2
    if (cpuHasAvx2)
        done = addAvx2 (left, right, numFrames, piece);
   #endif

    // Finishes the frames after the last whole AVX2 step, or all of them when AVX2 is not used.
    addPlainFrames (left + done, right + done, numFrames - done, piece);

    // A piece with infinities or NaNs is summed again sample by sample, without them.
    if (! piece.isFinite())
    {
        // Only the four sums are redone; the peaks and the count from the first pass stand.
        const auto peaks = std::pair { piece.peakLeft, piece.peakRight };
        const auto beyond = piece.beyond;
        piece = {};
        addPlainFrames (left, right, numFrames, piece);
        std::tie (piece.peakLeft, piece.peakRight) = peaks;
        piece.beyond = beyond;
    }

    sumLeft += piece.left;
    sumRight += piece.right;
    sumProduct += piece.product;
    sumMono += piece.mono;
    peakLeft = std::max (peakLeft, piece.peakLeft);
    peakRight = std::max (peakRight, piece.peakRight);
    samplesBeyondFullScale += piece.beyond;
}

// sumProduct over sqrt(sumLeft × sumRight): with L = R it is 1, with L = -R it is -1; the clamp
// absorbs rounding just beyond ±1, and a silent channel gives 0.
double OutputMeasures::correlation() const noexcept
{
    const auto energy = std::sqrt (sumLeft * sumRight);
    return energy > 0.0 ? std::clamp (sumProduct / energy, -1.0, 1.0) : 0.0;
}

// The sums cover the same frames, so their ratio is the ratio of mean squares: with L = R it is 0
// dB, with R silent sumMono is sumLeft / 4, giving about -6.02 dB.
double OutputMeasures::monoCompatibility() const noexcept
{
    const auto louder = std::max (sumLeft, sumRight);

    if (louder <= 0.0)
        return 0.0;

    return sumMono > 0.0 ? 10.0 * std::log10 (sumMono / louder) : -std::numeric_limits<double>::infinity();
}
}
