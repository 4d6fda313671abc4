// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelSums.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #define TERVANE_LEVEL_SUMS_AVX 1
 #include <immintrin.h>
#else
 #define TERVANE_LEVEL_SUMS_AVX 0
#endif

#if defined (__aarch64__) || defined (_M_ARM64)
 #define TERVANE_LEVEL_SUMS_NEON 1
 #include <arm_neon.h>
#else
 #define TERVANE_LEVEL_SUMS_NEON 0
#endif

namespace decode
{
namespace
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    /** The four lanes of each sum, and the extremes and overs so far. */
    struct Lanes
    {
        std::array<double, 4> aa {}, bb {}, ab {}, mean {};
        float minA = infinity, maxA = -infinity, minB = infinity, maxB = -infinity;
        int64_t beyond = 0;

        static double total (const std::array<double, 4>& lanes) noexcept
        {
            return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        }

        LevelSums result() const noexcept
        {
            LevelSums sums;
            // A stretch with no number in a channel has no extremes to show.
            std::tie (sums.minA, sums.maxA) = minA <= maxA ? std::pair { minA, maxA } : std::pair { 0.0f, 0.0f };
            std::tie (sums.minB, sums.maxB) = minB <= maxB ? std::pair { minB, maxB } : std::pair { 0.0f, 0.0f };
            sums.aa = total (aa);
            sums.bb = total (bb);
            sums.ab = total (ab);
            sums.mean = total (mean);
            sums.beyondFullScale = beyond;
            return sums;
        }
    };

    /** Frames [first, n) one at a time, each into its lane; with skipNonNumbers, frames where
        either sample is no number are left out of the sums. */
    void addFrames (const float* a, const float* b, int first, int n, bool skipNonNumbers, Lanes& lanes) noexcept
    {
        for (int i = first; i < n; ++i)
        {
            const auto x = a[i], y = b[i];

            // Comparisons with NaN are false: such samples change no extreme and no count.
            lanes.minA = x < lanes.minA ? x : lanes.minA;
            lanes.maxA = x > lanes.maxA ? x : lanes.maxA;
            lanes.minB = y < lanes.minB ? y : lanes.minB;
            lanes.maxB = y > lanes.maxB ? y : lanes.maxB;
            lanes.beyond += (std::abs (x) > 1.0f ? 1 : 0) + (std::abs (y) > 1.0f ? 1 : 0);

            if (skipNonNumbers && ! (std::isfinite (x) && std::isfinite (y)))
                continue;

            const auto lane = (size_t) (i % 4);
            const auto xd = (double) x, yd = (double) y, md = (xd + yd) * 0.5;
            lanes.aa[lane] += xd * xd;
            lanes.bb[lane] += yd * yd;
            lanes.ab[lane] += xd * yd;
            lanes.mean[lane] += md * md;
        }
    }

   #if TERVANE_LEVEL_SUMS_AVX
    /** Four frames a step, each frame's sums in its own lane; returns the frames done. */
    __attribute__ ((target ("avx2"))) int addFramesAvx2 (const float* a, const float* b, int n, Lanes& lanes) noexcept
    {
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto one = _mm_set1_ps (1.0f);
        const auto half = _mm256_set1_pd (0.5);
        auto aa = _mm256_setzero_pd(), bb = aa, ab = aa, mean = aa;
        auto minA = _mm_set1_ps (infinity), maxA = _mm_set1_ps (-infinity), minB = minA, maxB = maxA;
        auto beyond = _mm_setzero_si128();
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            const auto x = _mm_loadu_ps (a + i), y = _mm_loadu_ps (b + i);

            // minps and maxps return their second operand, the extreme so far, for a NaN.
            minA = _mm_min_ps (x, minA);
            maxA = _mm_max_ps (x, maxA);
            minB = _mm_min_ps (y, minB);
            maxB = _mm_max_ps (y, maxB);
            beyond = _mm_sub_epi32 (beyond, _mm_castps_si128 (_mm_cmpgt_ps (_mm_and_ps (x, magnitude), one)));
            beyond = _mm_sub_epi32 (beyond, _mm_castps_si128 (_mm_cmpgt_ps (_mm_and_ps (y, magnitude), one)));

            const auto xd = _mm256_cvtps_pd (x), yd = _mm256_cvtps_pd (y);
            const auto md = _mm256_mul_pd (_mm256_add_pd (xd, yd), half);
            aa = _mm256_add_pd (aa, _mm256_mul_pd (xd, xd));
            bb = _mm256_add_pd (bb, _mm256_mul_pd (yd, yd));
            ab = _mm256_add_pd (ab, _mm256_mul_pd (xd, yd));
            mean = _mm256_add_pd (mean, _mm256_mul_pd (md, md));
        }

        _mm256_storeu_pd (lanes.aa.data(), aa);
        _mm256_storeu_pd (lanes.bb.data(), bb);
        _mm256_storeu_pd (lanes.ab.data(), ab);
        _mm256_storeu_pd (lanes.mean.data(), mean);

        alignas (16) float extremes[4][4];
        alignas (16) int32_t counts[4];
        _mm_store_ps (extremes[0], minA);
        _mm_store_ps (extremes[1], maxA);
        _mm_store_ps (extremes[2], minB);
        _mm_store_ps (extremes[3], maxB);
        _mm_store_si128 ((__m128i*) counts, beyond);
        lanes.minA = *std::min_element (extremes[0], extremes[0] + 4);
        lanes.maxA = *std::max_element (extremes[1], extremes[1] + 4);
        lanes.minB = *std::min_element (extremes[2], extremes[2] + 4);
        lanes.maxB = *std::max_element (extremes[3], extremes[3] + 4);

        for (const auto count : counts)
            lanes.beyond += count;

        return i;
    }
   #endif

   #if TERVANE_LEVEL_SUMS_NEON
    int addFramesNeon (const float* a, const float* b, int n, Lanes& lanes) noexcept
    {
        const auto one = vdupq_n_f32 (1.0f);
        const auto half = vdupq_n_f64 (0.5);
        float64x2_t sums[4][2] {};
        auto minA = vdupq_n_f32 (infinity), maxA = vdupq_n_f32 (-infinity), minB = minA, maxB = maxA;
        auto beyond = vdupq_n_u32 (0);
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            const auto x = vld1q_f32 (a + i), y = vld1q_f32 (b + i);

            // minnm and maxnm take the number when one operand is NaN.
            minA = vminnmq_f32 (x, minA);
            maxA = vmaxnmq_f32 (x, maxA);
            minB = vminnmq_f32 (y, minB);
            maxB = vmaxnmq_f32 (y, maxB);
            beyond = vsubq_u32 (beyond, vcagtq_f32 (x, one));
            beyond = vsubq_u32 (beyond, vcagtq_f32 (y, one));

            // Frames i and i + 1 in the low pair of lanes, i + 2 and i + 3 in the high pair.
            const float64x2_t xd[] { vcvt_f64_f32 (vget_low_f32 (x)), vcvt_high_f64_f32 (x) };
            const float64x2_t yd[] { vcvt_f64_f32 (vget_low_f32 (y)), vcvt_high_f64_f32 (y) };

            for (int h = 0; h < 2; ++h)
            {
                const auto md = vmulq_f64 (vaddq_f64 (xd[h], yd[h]), half);
                sums[0][h] = vaddq_f64 (sums[0][h], vmulq_f64 (xd[h], xd[h]));
                sums[1][h] = vaddq_f64 (sums[1][h], vmulq_f64 (yd[h], yd[h]));
                sums[2][h] = vaddq_f64 (sums[2][h], vmulq_f64 (xd[h], yd[h]));
                sums[3][h] = vaddq_f64 (sums[3][h], vmulq_f64 (md, md));
            }
        }

        for (auto [sum, lanesOfSum] : { std::pair { sums[0], &lanes.aa }, std::pair { sums[1], &lanes.bb },
                                        std::pair { sums[2], &lanes.ab }, std::pair { sums[3], &lanes.mean } })
        {
            vst1q_f64 (lanesOfSum->data(), sum[0]);
            vst1q_f64 (lanesOfSum->data() + 2, sum[1]);
        }

        lanes.minA = vminnmvq_f32 (minA);
        lanes.maxA = vmaxnmvq_f32 (maxA);
        lanes.minB = vminnmvq_f32 (minB);
        lanes.maxB = vmaxnmvq_f32 (maxB);
        lanes.beyond += vaddvq_u32 (beyond);
        return i;
    }
   #endif

    /** The frames a vector path did, leaving the rest to the plain loop. */
    int addFramesOn (tervane::VectorPath path, const float* a, const float* b, int n, Lanes& lanes) noexcept
    {
       #if TERVANE_LEVEL_SUMS_AVX
        // A processor with AVX-512 has AVX2 too, which is as fast as these few sums go.
        if (path == tervane::VectorPath::avx2 || path == tervane::VectorPath::avx512)
            return addFramesAvx2 (a, b, n, lanes);
       #endif

       #if TERVANE_LEVEL_SUMS_NEON
        if (path == tervane::VectorPath::neon)
            return addFramesNeon (a, b, n, lanes);
       #endif

        (void) path;
        (void) a;
        (void) b;
        (void) n;
        (void) lanes;
        return 0;
    }
} // namespace

LevelSums LevelSums::of (const float* a, const float* b, int numFrames, tervane::VectorPath path) noexcept
{
    Lanes lanes;
    const auto done = addFramesOn (tervane::canRun (path) ? path : tervane::VectorPath::scalar, a, b, numFrames, lanes);
    addFrames (a, b, done, numFrames, false, lanes);

    // A stretch with infinities or NaNs is summed again frame by frame, without them.
    const auto sums = lanes.result();

    if (std::isfinite (sums.aa + sums.bb + sums.ab + sums.mean))
        return sums;

    Lanes numbers;
    addFrames (a, b, 0, numFrames, true, numbers);
    return numbers.result();
}

void LevelSums::add (const LevelSums& next) noexcept
{
    minA = std::min (minA, next.minA);
    maxA = std::max (maxA, next.maxA);
    minB = std::min (minB, next.minB);
    maxB = std::max (maxB, next.maxB);
    aa += next.aa;
    bb += next.bb;
    ab += next.ab;
    mean += next.mean;
    beyondFullScale += next.beyondFullScale;
}
} // namespace decode
