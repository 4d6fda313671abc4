// SPDX-License-Identifier: GPL-3.0-or-later
#include "TruePeakMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #define TERVANE_TRUE_PEAK_AVX 1
 #include <immintrin.h>
#else
 #define TERVANE_TRUE_PEAK_AVX 0
#endif

#if defined (__aarch64__) || defined (_M_ARM64)
 #define TERVANE_TRUE_PEAK_NEON 1
 #include <arm_neon.h>
#else
 #define TERVANE_TRUE_PEAK_NEON 0
#endif

namespace decode
{
namespace
{
    constexpr int taps = TruePeakMeter::tapsPerPhase;
    using Phase = std::array<float, taps>;

    // The interpolation filter: a sinc cut off at 0.97 of the Nyquist frequency under a Kaiser
    // window (beta 9), 32 taps for each of the points a quarter, a half and three quarters of the
    // way from one sample to the next; the samples themselves are the fourth point. Tap k weighs
    // the sample 31 - k before the newest, and the point lies between the 16th and 15th before
    // it. Computed in double and rounded to floats once, here, so that every processor has the
    // same.
    constexpr std::array<Phase, 3> quarterPoints { {
        { 4.53026878e-05f, -0.000132358342f, 0.000278419524f, -0.000475894922f, 0.000680702447f, -0.000791929546f,
          0.000629506132f, 9.04767076e-05f, -0.00178768102f, 0.00507265516f, -0.010869747f, 0.0207377356f,
          -0.037833821f, 0.0705370829f, -0.153615803f, 0.877945364f, 0.317576051f, -0.140645519f, 0.0882233456f,
          -0.0608742721f, 0.0431548953f, -0.0305185784f, 0.0211751685f, -0.0142491078f, 0.0092081055f,
          -0.00565765426f, 0.00326652476f, -0.00174478244f, 0.000842361012f, -0.000353291427f, 0.000118511161f,
          -2.45241608e-05f },
        { -5.54730104e-06f, 3.88957815e-05f, -0.000148493535f, 0.000423310354f, -0.00100759231f, 0.00211492903f,
          -0.00404122053f, 0.0071789478f, -0.0120411785f, 0.0193165988f, -0.0300078485f, 0.0457941666f,
          -0.0700717419f, 0.111558527f, -0.202385157f, 0.633283496f, 0.633283496f, -0.202385157f, 0.111558527f,
          -0.0700717419f, 0.0457941666f, -0.0300078485f, 0.0193165988f, -0.0120411785f, 0.0071789478f,
          -0.00404122053f, 0.00211492903f, -0.00100759231f, 0.000423310354f, -0.000148493535f, 3.88957815e-05f,
          -5.54730104e-06f },
        { -2.45241608e-05f, 0.000118511161f, -0.000353291427f, 0.000842361012f, -0.00174478244f, 0.00326652476f,
          -0.00565765426f, 0.0092081055f, -0.0142491078f, 0.0211751685f, -0.0305185784f, 0.0431548953f,
          -0.0608742721f, 0.0882233456f, -0.140645519f, 0.317576051f, 0.877945364f, -0.153615803f, 0.0705370829f,
          -0.037833821f, 0.0207377356f, -0.010869747f, 0.00507265516f, -0.00178768102f, 9.04767076e-05f,
          0.000629506132f, -0.000791929546f, 0.000680702447f, -0.000475894922f, 0.000278419524f, -0.000132358342f,
          4.53026878e-05f },
    } };

    // The filter is symmetric: the halfway point's taps read the same from either end, and the
    // three-quarter point's are the quarter point's backwards. So each point is summed over the
    // sums u and differences v of the samples that mirror each other about the point's centre,
    // 16 products instead of 32: the halfway point as h·u, the other two through their sum and
    // difference, (quarter + three quarters) = e·u and (quarter - three quarters) = o·v, whose
    // larger magnitude is (|e·u| + |o·v|) / 2.
    constexpr int pairs = taps / 2;

    struct MirroredTaps
    {
        std::array<float, pairs> halfway {}, even {}, odd {};
    };

    MirroredTaps mirrored() noexcept
    {
        MirroredTaps t;

        for (size_t k = 0; k < (size_t) pairs; ++k)
        {
            t.halfway[k] = quarterPoints[1][k];
            t.even[k] = quarterPoints[0][k] + quarterPoints[0][(size_t) taps - 1 - k];
            t.odd[k] = quarterPoints[0][k] - quarterPoints[0][(size_t) taps - 1 - k];
        }

        return t;
    }

    const MirroredTaps filter = mirrored();

    // Every sum is taken in this order on every path: the products of pairs 0, 4, 8 … in turn,
    // likewise those of 1, 5, 9 …, 2, 6, 10 … and 3, 7, 11 …, then the four as (first + second) +
    // (third + fourth). Four chains rather than one, so that a sum waits on few additions; the
    // same four on every path, so that every path gives the same bits.
    constexpr int chains = 4;

    /** The largest magnitude among samples x[0] … x[n - 1] and the points between the samples
        that the newest of them completes, all three (quarters) or the halfway one alone;
        x[-31] … x[-1] hold the samples before. */
    template <bool quarters>
    float peakScalar (const float* x, int first, int n) noexcept
    {
        auto highest = 0.0f;

        for (int i = first; i < n; ++i)
        {
            const auto* window = x + i - (taps - 1);
            float halfway[chains], even[chains], odd[chains];

            #pragma GCC unroll 16
            for (int k = 0; k < pairs; ++k)
            {
                const auto u = window[k] + window[taps - 1 - k], v = window[k] - window[taps - 1 - k];
                const auto c = (size_t) (k % chains);
                const auto h = filter.halfway[(size_t) k] * u, e = filter.even[(size_t) k] * u, o = filter.odd[(size_t) k] * v;
                halfway[c] = k < chains ? h : halfway[c] + h;
                even[c] = k < chains ? e : even[c] + e;
                odd[c] = k < chains ? o : odd[c] + o;
            }

            highest = std::max (highest, std::abs (x[i]));
            highest = std::max (highest, std::abs ((halfway[0] + halfway[1]) + (halfway[2] + halfway[3])));

            if constexpr (quarters)
                highest = std::max (highest, (std::abs ((even[0] + even[1]) + (even[2] + even[3]))
                                              + std::abs ((odd[0] + odd[1]) + (odd[2] + odd[3]))) * 0.5f);
        }

        return highest;
    }

   #if TERVANE_TRUE_PEAK_AVX
    __attribute__ ((target ("avx2"))) inline __m256 total (const __m256 (&s)[chains]) noexcept
    {
        return _mm256_add_ps (_mm256_add_ps (s[0], s[1]), _mm256_add_ps (s[2], s[3]));
    }

    __attribute__ ((target ("avx512f"))) inline __m512 total (const __m512 (&s)[chains]) noexcept
    {
        return _mm512_add_ps (_mm512_add_ps (s[0], s[1]), _mm512_add_ps (s[2], s[3]));
    }

    template <bool quarters>
    __attribute__ ((target ("avx2"))) float peakAvx2 (const float* x, int n) noexcept
    {
        const auto magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        auto highest = _mm256_setzero_ps();
        int i = 0;

        for (; i + 8 <= n; i += 8)
        {
            const auto* window = x + i - (taps - 1);
            __m256 halfway[chains], even[chains], odd[chains];

            #pragma GCC unroll 16
            for (int k = 0; k < pairs; ++k)
            {
                const auto first = _mm256_loadu_ps (window + k), last = _mm256_loadu_ps (window + taps - 1 - k);
                const auto u = _mm256_add_ps (first, last), v = _mm256_sub_ps (first, last);
                const auto c = (size_t) (k % chains);
                const auto h = _mm256_mul_ps (_mm256_set1_ps (filter.halfway[(size_t) k]), u);
                const auto e = _mm256_mul_ps (_mm256_set1_ps (filter.even[(size_t) k]), u);
                const auto o = _mm256_mul_ps (_mm256_set1_ps (filter.odd[(size_t) k]), v);
                halfway[c] = k < chains ? h : _mm256_add_ps (halfway[c], h);
                even[c] = k < chains ? e : _mm256_add_ps (even[c], e);
                odd[c] = k < chains ? o : _mm256_add_ps (odd[c], o);
            }

            highest = _mm256_max_ps (highest, _mm256_and_ps (_mm256_loadu_ps (x + i), magnitude));
            highest = _mm256_max_ps (highest, _mm256_and_ps (total (halfway), magnitude));

            if constexpr (quarters)
                highest = _mm256_max_ps (highest, _mm256_mul_ps (_mm256_add_ps (_mm256_and_ps (total (even), magnitude),
                                                                                _mm256_and_ps (total (odd), magnitude)),
                                                                 _mm256_set1_ps (0.5f)));
        }

        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, highest);
        return std::max (*std::max_element (lanes, lanes + 8), peakScalar<quarters> (x, i, n));
    }

    template <bool quarters>
    __attribute__ ((target ("avx512f"))) float peakAvx512 (const float* x, int n) noexcept
    {
        auto highest = _mm512_setzero_ps();
        int i = 0;

        for (; i + 16 <= n; i += 16)
        {
            const auto* window = x + i - (taps - 1);
            __m512 halfway[chains], even[chains], odd[chains];

            #pragma GCC unroll 16
            for (int k = 0; k < pairs; ++k)
            {
                const auto first = _mm512_loadu_ps (window + k), last = _mm512_loadu_ps (window + taps - 1 - k);
                const auto u = _mm512_add_ps (first, last), v = _mm512_sub_ps (first, last);
                const auto c = (size_t) (k % chains);
                const auto h = _mm512_mul_ps (_mm512_set1_ps (filter.halfway[(size_t) k]), u);
                const auto e = _mm512_mul_ps (_mm512_set1_ps (filter.even[(size_t) k]), u);
                const auto o = _mm512_mul_ps (_mm512_set1_ps (filter.odd[(size_t) k]), v);
                halfway[c] = k < chains ? h : _mm512_add_ps (halfway[c], h);
                even[c] = k < chains ? e : _mm512_add_ps (even[c], e);
                odd[c] = k < chains ? o : _mm512_add_ps (odd[c], o);
            }

            highest = _mm512_max_ps (highest, _mm512_abs_ps (_mm512_loadu_ps (x + i)));
            highest = _mm512_max_ps (highest, _mm512_abs_ps (total (halfway)));

            if constexpr (quarters)
                highest = _mm512_max_ps (highest, _mm512_mul_ps (_mm512_add_ps (_mm512_abs_ps (total (even)), _mm512_abs_ps (total (odd))),
                                                                 _mm512_set1_ps (0.5f)));
        }

        alignas (64) float lanes[16];
        _mm512_store_ps (lanes, highest);
        return std::max (*std::max_element (lanes, lanes + 16), peakScalar<quarters> (x, i, n));
    }
   #endif

   #if TERVANE_TRUE_PEAK_NEON
    inline float32x4_t total (const float32x4_t (&s)[chains]) noexcept
    {
        return vaddq_f32 (vaddq_f32 (s[0], s[1]), vaddq_f32 (s[2], s[3]));
    }

    template <bool quarters>
    float peakNeon (const float* x, int n) noexcept
    {
        auto highest = vdupq_n_f32 (0.0f);
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            const auto* window = x + i - (taps - 1);
            float32x4_t halfway[chains], even[chains], odd[chains];

            #pragma GCC unroll 16
            for (int k = 0; k < pairs; ++k)
            {
                const auto first = vld1q_f32 (window + k), last = vld1q_f32 (window + taps - 1 - k);
                const auto u = vaddq_f32 (first, last), v = vsubq_f32 (first, last);
                const auto c = (size_t) (k % chains);
                const auto h = vmulq_f32 (vdupq_n_f32 (filter.halfway[(size_t) k]), u);
                const auto e = vmulq_f32 (vdupq_n_f32 (filter.even[(size_t) k]), u);
                const auto o = vmulq_f32 (vdupq_n_f32 (filter.odd[(size_t) k]), v);
                halfway[c] = k < chains ? h : vaddq_f32 (halfway[c], h);
                even[c] = k < chains ? e : vaddq_f32 (even[c], e);
                odd[c] = k < chains ? o : vaddq_f32 (odd[c], o);
            }

            highest = vmaxq_f32 (highest, vabsq_f32 (vld1q_f32 (x + i)));
            highest = vmaxq_f32 (highest, vabsq_f32 (total (halfway)));

            if constexpr (quarters)
                highest = vmaxq_f32 (highest, vmulq_f32 (vaddq_f32 (vabsq_f32 (total (even)), vabsq_f32 (total (odd))), vdupq_n_f32 (0.5f)));
        }

        return std::max (vmaxvq_f32 (highest), peakScalar<quarters> (x, i, n));
    }
   #endif

    /** The largest sample, and the points between the samples where there are any. */
    float peakOn (tervane::VectorPath path, const float* x, int n, int oversampling) noexcept
    {
        if (oversampling == 1)
        {
            auto highest = 0.0f;

            for (int i = 0; i < n; ++i)
                highest = std::max (highest, std::abs (x[i]));

            return highest;
        }

        const auto quarters = oversampling == 4;

       #if TERVANE_TRUE_PEAK_AVX
        if (path == tervane::VectorPath::avx512)
            return quarters ? peakAvx512<true> (x, n) : peakAvx512<false> (x, n);

        if (path == tervane::VectorPath::avx2)
            return quarters ? peakAvx2<true> (x, n) : peakAvx2<false> (x, n);
       #endif

       #if TERVANE_TRUE_PEAK_NEON
        if (path == tervane::VectorPath::neon)
            return quarters ? peakNeon<true> (x, n) : peakNeon<false> (x, n);
       #endif

        (void) path;
        return quarters ? peakScalar<true> (x, 0, n) : peakScalar<false> (x, 0, n);
    }
} // namespace

int TruePeakMeter::oversamplingAt (double sampleRate) noexcept
{
    return sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
}

TruePeakMeter::TruePeakMeter (double sampleRate, tervane::VectorPath p)
    : path (tervane::canRun (p) ? p : tervane::VectorPath::scalar), oversampling (oversamplingAt (sampleRate))
{
    // With room for a float's rounding of every product and sum.
    for (const auto& phase : quarterPoints)
    {
        double sum = 0.0;

        for (const auto tap : phase)
            sum += std::abs ((double) tap);

        reach = std::max (reach, oversampling == 1 ? 1.0f : (float) (sum * 1.001));
    }
}

void TruePeakMeter::add (const float* samples, int numSamples) noexcept
{
    // The first points reach back into the samples before these: they are measured in the
    // buffer, behind what it holds of those; the rest where the samples lie.
    const auto ahead = std::min (history, numSamples);
    auto* x = buffer.data() + history;
    std::memcpy (x, samples, sizeof (float) * (size_t) ahead);
    addStretch (x, ahead);
    addStretch (samples + ahead, numSamples - ahead);

    // The newest samples become the ones before the next.
    if (numSamples >= history)
        std::memcpy (buffer.data(), samples + numSamples - history, sizeof (float) * (size_t) history);
    else
        std::memmove (buffer.data(), buffer.data() + numSamples, sizeof (float) * (size_t) history);
}

void TruePeakMeter::addStretch (const float* x, int n) noexcept
{
    for (int start = 0; start < n; start += pointsAtOnce)
        addPoints (x + start, std::min (pointsAtOnce, n - start));
}

void TruePeakMeter::addPoints (const float* x, int n) noexcept
{
    // No point can come above the largest sample within the filter's reach times the sum of its
    // taps' magnitudes: where that stays under the peak so far, there is nothing to compute. Most
    // of a take lies well under its peak.
    // Magnitudes compared as the bits of floats without their signs, in the order of their values.
    uint32_t nearbyBits = 0;

    for (int k = -history; k < n; ++k)
    {
        uint32_t bits;
        std::memcpy (&bits, x + k, sizeof (bits));
        nearbyBits = std::max (nearbyBits, bits & 0x7fffffffu);
    }

    float nearby;
    std::memcpy (&nearby, &nearbyBits, sizeof (nearby));

    if (nearby * reach <= highest)
        return;

    highest = std::max (highest, peakOn (path, x, n, oversampling));
}

void TruePeakMeter::finish() noexcept
{
    // The take ends in silence, which is what a player interpolates its last samples towards.
    const std::array<float, history> silence {};
    add (silence.data(), history);
}
} // namespace decode
