// SPDX-License-Identifier: GPL-3.0-or-later
#include "TruePeakMeter.h"

#include <algorithm>
#include <array>
#include <cmath>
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

    // At 2x, the point halfway between the samples.
    constexpr std::array<Phase, 1> halfwayPoint { { quarterPoints[1] } };

    // Each interpolated sample is the sum of its taps' products taken in pairs, then the pairs in
    // pairs and so on, in this order on every path: a tree rather than a chain, so that the sum
    // waits on few additions.

    /** The largest magnitude among samples x[0] … x[n - 1] and the points between the samples
        that the newest of them completes; x[-31] … x[-1] hold the samples before. */
    template <size_t numPhases>
    float peakScalar (const float* x, int first, int n, const std::array<Phase, numPhases>& phases) noexcept
    {
        auto highest = 0.0f;

        for (int i = first; i < n; ++i)
        {
            highest = std::max (highest, std::abs (x[i]));

            for (const auto& h : phases)
            {
                float p[taps];

                for (int k = 0; k < taps; ++k)
                    p[k] = h[(size_t) k] * x[i - (taps - 1) + k];

                for (int width = taps / 2; width >= 1; width /= 2)
                    for (int k = 0; k < width; ++k)
                        p[k] = p[2 * k] + p[2 * k + 1];

                highest = std::max (highest, std::abs (p[0]));
            }
        }

        return highest;
    }

   #if TERVANE_TRUE_PEAK_AVX
    template <size_t numPhases>
    __attribute__ ((target ("avx2"))) float peakAvx2 (const float* x, int n, const std::array<Phase, numPhases>& phases) noexcept
    {
        const auto magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        auto highest = _mm256_setzero_ps();
        int i = 0;

        for (; i + 8 <= n; i += 8)
        {
            highest = _mm256_max_ps (highest, _mm256_and_ps (_mm256_loadu_ps (x + i), magnitude));

            for (const auto& h : phases)
            {
                __m256 p[taps];

                for (int k = 0; k < taps; ++k)
                    p[k] = _mm256_mul_ps (_mm256_set1_ps (h[(size_t) k]), _mm256_loadu_ps (x + i - (taps - 1) + k));

                for (int width = taps / 2; width >= 1; width /= 2)
                    for (int k = 0; k < width; ++k)
                        p[k] = _mm256_add_ps (p[2 * k], p[2 * k + 1]);

                highest = _mm256_max_ps (highest, _mm256_and_ps (p[0], magnitude));
            }
        }

        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, highest);
        return std::max (*std::max_element (lanes, lanes + 8), peakScalar (x, i, n, phases));
    }

    template <size_t numPhases>
    __attribute__ ((target ("avx512f"))) float peakAvx512 (const float* x, int n, const std::array<Phase, numPhases>& phases) noexcept
    {
        auto highest = _mm512_setzero_ps();
        int i = 0;

        for (; i + 16 <= n; i += 16)
        {
            highest = _mm512_max_ps (highest, _mm512_abs_ps (_mm512_loadu_ps (x + i)));

            for (const auto& h : phases)
            {
                __m512 p[taps];

                for (int k = 0; k < taps; ++k)
                    p[k] = _mm512_mul_ps (_mm512_set1_ps (h[(size_t) k]), _mm512_loadu_ps (x + i - (taps - 1) + k));

                for (int width = taps / 2; width >= 1; width /= 2)
                    for (int k = 0; k < width; ++k)
                        p[k] = _mm512_add_ps (p[2 * k], p[2 * k + 1]);

                highest = _mm512_max_ps (highest, _mm512_abs_ps (p[0]));
            }
        }

        alignas (64) float lanes[16];
        _mm512_store_ps (lanes, highest);
        return std::max (*std::max_element (lanes, lanes + 16), peakScalar (x, i, n, phases));
    }
   #endif

   #if TERVANE_TRUE_PEAK_NEON
    template <size_t numPhases>
    float peakNeon (const float* x, int n, const std::array<Phase, numPhases>& phases) noexcept
    {
        auto highest = vdupq_n_f32 (0.0f);
        int i = 0;

        for (; i + 4 <= n; i += 4)
        {
            highest = vmaxq_f32 (highest, vabsq_f32 (vld1q_f32 (x + i)));

            for (const auto& h : phases)
            {
                float32x4_t p[taps];

                for (int k = 0; k < taps; ++k)
                    p[k] = vmulq_f32 (vdupq_n_f32 (h[(size_t) k]), vld1q_f32 (x + i - (taps - 1) + k));

                for (int width = taps / 2; width >= 1; width /= 2)
                    for (int k = 0; k < width; ++k)
                        p[k] = vaddq_f32 (p[2 * k], p[2 * k + 1]);

                highest = vmaxq_f32 (highest, vabsq_f32 (p[0]));
            }
        }

        return std::max (vmaxvq_f32 (highest), peakScalar (x, i, n, phases));
    }
   #endif

    template <size_t numPhases>
    float peakOn (tervane::VectorPath path, const float* x, int n, const std::array<Phase, numPhases>& phases) noexcept
    {
       #if TERVANE_TRUE_PEAK_AVX
        if (path == tervane::VectorPath::avx512)
            return peakAvx512 (x, n, phases);

        if (path == tervane::VectorPath::avx2)
            return peakAvx2 (x, n, phases);
       #endif

       #if TERVANE_TRUE_PEAK_NEON
        if (path == tervane::VectorPath::neon)
            return peakNeon (x, n, phases);
       #endif

        (void) path;
        return peakScalar (x, 0, n, phases);
    }
} // namespace

int TruePeakMeter::oversamplingAt (double sampleRate) noexcept
{
    return sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
}

TruePeakMeter::TruePeakMeter (double sampleRate, tervane::VectorPath p)
    : path (tervane::canRun (p) ? p : tervane::VectorPath::scalar), oversampling (oversamplingAt (sampleRate))
{
}

void TruePeakMeter::add (const float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto n = std::min (stretch, numSamples - done);
        auto* x = buffer.data() + history;
        std::memcpy (x, samples + done, sizeof (float) * (size_t) n);

        const auto stretchPeak = oversampling == 4 ? peakOn (path, x, n, quarterPoints)
                               : oversampling == 2 ? peakOn (path, x, n, halfwayPoint)
                                                   : peakOn (path, x, n, std::array<Phase, 0> {});
        highest = std::max (highest, stretchPeak);

        // The newest samples become the history of the next stretch.
        std::memmove (buffer.data(), buffer.data() + n, sizeof (float) * (size_t) history);
        done += n;
    }
}

void TruePeakMeter::finish() noexcept
{
    // The take ends in silence, which is what a player interpolates its last samples towards.
    const std::array<float, history> silence {};
    add (silence.data(), history);
}
} // namespace decode
