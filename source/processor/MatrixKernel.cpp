// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatrixKernel.h"

#include <algorithm>
#include <cmath>

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 // GCC and Clang compile AVX2 and AVX-512 code per function through target attributes, so these
 // paths are built into any x86 build of theirs without global flags; the VectorPath argument then
 // decides at run time which one runs.
 #define TERVANE_HAS_AVX_PATH 1
 #include <immintrin.h>
#else
 // Elsewhere the avx2 and avx512 values of VectorPath fall through to the scalar reference code in
 // the dispatchers.
 #define TERVANE_HAS_AVX_PATH 0
#endif

// Every ARM64 processor has NEON (Advanced SIMD), with two doubles to a register.
#if defined (__aarch64__) || defined (_M_ARM64)
 #define TERVANE_HAS_NEON_PATH 1
 #include <arm_neon.h>
#else
 // Without NEON a neon VectorPath falls through to the scalar reference code as well.
 #define TERVANE_HAS_NEON_PATH 0
#endif

namespace tervane
{
namespace
{
    // Peaks ignore NaN samples: a comparison with NaN is false, so the running maximum stays.
    inline void decodeSample (float& midThenLeft, float& sideThenRight, double midGain, double sideGain,
                              OutputPeaks& peaks) noexcept
    {
        // Each product and the sum or difference are taken in double and rounded to float once per
        // output; the vector paths below repeat these steps lane by lane.
        const auto a = (double) midThenLeft * midGain;
        const auto b = (double) sideThenRight * sideGain;
        const auto left = (float) (a + b);
        const auto right = (float) (a - b);
        midThenLeft = left;
        sideThenRight = right;

        const auto absLeft = std::abs (left);
        const auto absRight = std::abs (right);

        if (peaks.left < absLeft)
            peaks.left = absLeft;

        if (peaks.right < absRight)
            peaks.right = absRight;
    }

    // Computed from the index each time rather than by adding the step per sample, so no rounding
    // error builds up across a block and the vector and scalar code can each produce any sample's
    // gain on their own.
    inline double rampGain (double start, double step, int index) noexcept
    {
        return start + (double) index * step;
    }

    inline double rampStep (double start, double end, int numSamples) noexcept
    {
        // Spreads the change over numSamples - 1 steps so index 0 gets start and the last index
        // lands on end, up to rounding: start 1.0, end 0.0 and 5 samples give step -0.25 and gains
        // 1, 0.75, 0.5, 0.25, 0. With fewer than two samples the step is 0, which avoids dividing
        // by zero and leaves a single sample at start.
        return numSamples >= 2 ? (end - start) / (double) (numSamples - 1) : 0.0;
    }

   #if TERVANE_HAS_NEON_PATH
    struct NeonLanes
    {
        // Running peaks per lane start at zero, so a block with no samples reports peaks of 0.
        float32x4_t peakLeft = vdupq_n_f32 (0.0f);
        float32x4_t peakRight = vdupq_n_f32 (0.0f);
    };

    /** Four samples, their gains in two registers each: the first two lanes, then the last two. */
    inline void decodeFour (float* mid, float* side, float64x2_t midGainLow, float64x2_t midGainHigh,
                            float64x2_t sideGainLow, float64x2_t sideGainHigh, NeonLanes& lanes) noexcept
    {
        // A NEON register holds only two doubles, so the low and high pairs of floats are widened
        // and computed separately, then narrowed back into one register of four floats and stored
        // in place.
        const auto m = vld1q_f32 (mid);
        const auto s = vld1q_f32 (side);
        const auto aLow = vmulq_f64 (vcvt_f64_f32 (vget_low_f32 (m)), midGainLow);
        const auto aHigh = vmulq_f64 (vcvt_high_f64_f32 (m), midGainHigh);
        const auto bLow = vmulq_f64 (vcvt_f64_f32 (vget_low_f32 (s)), sideGainLow);
        const auto bHigh = vmulq_f64 (vcvt_high_f64_f32 (s), sideGainHigh);
        const auto left = vcvt_high_f32_f64 (vcvt_f32_f64 (vaddq_f64 (aLow, bLow)), vaddq_f64 (aHigh, bHigh));
        const auto right = vcvt_high_f32_f64 (vcvt_f32_f64 (vsubq_f64 (aLow, bLow)), vsubq_f64 (aHigh, bHigh));
        vst1q_f32 (mid, left);
        vst1q_f32 (side, right);

        // maxnm takes the number when one operand is NaN, which keeps the running peak.
        lanes.peakLeft = vmaxnmq_f32 (vabsq_f32 (left), lanes.peakLeft);
        lanes.peakRight = vmaxnmq_f32 (vabsq_f32 (right), lanes.peakRight);
    }

    OutputPeaks decodeConstantGainNeon (float* mid, float* side, int numSamples, double midGain, double sideGain) noexcept
    {
        const auto midGains = vdupq_n_f64 (midGain);
        const auto sideGains = vdupq_n_f64 (sideGain);
        NeonLanes lanes;
        int i = 0;

        // Whole groups of four go through the vector code; the last zero to three samples go to
        // decodeSample after the lane peaks are folded into one value, so the tail continues from
        // the vector peak. Ten samples run two groups and a tail of two.
        for (; i + 4 <= numSamples; i += 4)
            decodeFour (mid + i, side + i, midGains, midGains, sideGains, sideGains, lanes);

        OutputPeaks peaks { vmaxnmvq_f32 (lanes.peakLeft), vmaxnmvq_f32 (lanes.peakRight) };

        for (; i < numSamples; ++i)
            decodeSample (mid[i], side[i], midGain, sideGain, peaks);

        return peaks;
    }

    OutputPeaks decodeGainRampNeon (float* mid, float* side, int numSamples,
                                    double midStart, double midStep, double sideStart, double sideStep) noexcept
    {
        const auto midStarts = vdupq_n_f64 (midStart);
        const auto midSteps = vdupq_n_f64 (midStep);
        const auto sideStarts = vdupq_n_f64 (sideStart);
        const auto sideSteps = vdupq_n_f64 (sideStep);
        const auto four = vdupq_n_f64 (4.0);
        const double firstIndices[] { 0.0, 1.0, 2.0, 3.0 };
        // Lane indices are kept as doubles and advanced by four each group, so each lane computes
        // start + index * step for its own sample; doubles hold these whole numbers exactly.
        auto indicesLow = vld1q_f64 (firstIndices);
        auto indicesHigh = vld1q_f64 (firstIndices + 2);
        NeonLanes lanes;
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            // Same arithmetic per lane as the scalar ramp: start + index * step.
            decodeFour (mid + i, side + i,
                        vaddq_f64 (midStarts, vmulq_f64 (indicesLow, midSteps)),
                        vaddq_f64 (midStarts, vmulq_f64 (indicesHigh, midSteps)),
                        vaddq_f64 (sideStarts, vmulq_f64 (indicesLow, sideSteps)),
                        vaddq_f64 (sideStarts, vmulq_f64 (indicesHigh, sideSteps)),
                        lanes);
            indicesLow = vaddq_f64 (indicesLow, four);
            indicesHigh = vaddq_f64 (indicesHigh, four);
        }

        OutputPeaks peaks { vmaxnmvq_f32 (lanes.peakLeft), vmaxnmvq_f32 (lanes.peakRight) };

        // The tail passes its true sample index i to rampGain, so it continues the same ramp the
        // vector groups used.
        for (; i < numSamples; ++i)
            decodeSample (mid[i], side[i], rampGain (midStart, midStep, i), rampGain (sideStart, sideStep, i), peaks);

        return peaks;
    }

   #endif

   #if TERVANE_HAS_AVX_PATH
    struct AvxLanes
    {
        __m128 peakLeft = _mm_setzero_ps();
        __m128 peakRight = _mm_setzero_ps();
    };

    // The target attribute enables AVX2 instructions for this function alone; it must be reached
    // only through an avx2 or avx512 VectorPath on a processor that has them.
    __attribute__ ((target ("avx2")))
    inline void decodeFour (float* mid, float* side, __m256d midGain, __m256d sideGain, AvxLanes& lanes) noexcept
    {
        // Clearing the sign bit of each float gives its magnitude, matching std::abs in the scalar
        // code.
        const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

        // Unaligned loads and stores, so the buffers need no particular alignment; the four floats
        // are widened to four doubles in one 256-bit register.
        const auto a = _mm256_mul_pd (_mm256_cvtps_pd (_mm_loadu_ps (mid)), midGain);
        const auto b = _mm256_mul_pd (_mm256_cvtps_pd (_mm_loadu_ps (side)), sideGain);
        const auto left = _mm256_cvtpd_ps (_mm256_add_pd (a, b));
        const auto right = _mm256_cvtpd_ps (_mm256_sub_pd (a, b));
        _mm_storeu_ps (mid, left);
        _mm_storeu_ps (side, right);

        // maxps returns its second operand when either is NaN, which keeps the running peak.
        lanes.peakLeft = _mm_max_ps (_mm_and_ps (left, absMask), lanes.peakLeft);
        lanes.peakRight = _mm_max_ps (_mm_and_ps (right, absMask), lanes.peakRight);
    }

    __attribute__ ((target ("avx2")))
    inline float largestLane (__m128 v) noexcept
    {
        // The lanes never hold NaN, since decodeFour keeps the running peak when a sample is NaN,
        // so a plain scan with < finds the largest of the four.
        alignas (16) float values[4];
        _mm_store_ps (values, v);
        auto largest = values[0];

        for (int i = 1; i < 4; ++i)
            if (largest < values[i])
                largest = values[i];

        return largest;
    }

    __attribute__ ((target ("avx2")))
    OutputPeaks decodeConstantGainAvx (float* mid, float* side, int numSamples, double midGain, double sideGain) noexcept
    {
        const auto midGains = _mm256_set1_pd (midGain);
        const auto sideGains = _mm256_set1_pd (sideGain);
        // Two independent sets of peak registers take alternate groups of four, so consecutive max
        // operations do not wait on each other; they are merged before the tail.
        AvxLanes first, second;
        int i = 0;

        for (; i + 8 <= numSamples; i += 8)
        {
            decodeFour (mid + i, side + i, midGains, sideGains, first);
            decodeFour (mid + i + 4, side + i + 4, midGains, sideGains, second);
        }

        // At most one group of four is left here, then zero to three samples for decodeSample: 15
        // samples run one group of eight, one of four and three scalar samples.
        for (; i + 4 <= numSamples; i += 4)
            decodeFour (mid + i, side + i, midGains, sideGains, first);

        OutputPeaks peaks { largestLane (_mm_max_ps (first.peakLeft, second.peakLeft)),
                            largestLane (_mm_max_ps (first.peakRight, second.peakRight)) };

        for (; i < numSamples; ++i)
            decodeSample (mid[i], side[i], midGain, sideGain, peaks);

        return peaks;
    }

    __attribute__ ((target ("avx2")))
    OutputPeaks decodeGainRampAvx (float* mid, float* side, int numSamples,
                                   double midStart, double midStep, double sideStart, double sideStep) noexcept
    {
        const auto midStarts = _mm256_set1_pd (midStart);
        const auto midSteps = _mm256_set1_pd (midStep);
        const auto sideStarts = _mm256_set1_pd (sideStart);
        const auto sideSteps = _mm256_set1_pd (sideStep);
        const auto four = _mm256_set1_pd (4.0);
        // As in the NEON ramp, lane indices advance by four per group, so each lane computes start
        // + index * step for its own sample.
        auto indices = _mm256_setr_pd (0.0, 1.0, 2.0, 3.0);
        AvxLanes lanes;
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            // Same arithmetic per lane as the scalar ramp: start + index * step.
            const auto midGains = _mm256_add_pd (midStarts, _mm256_mul_pd (indices, midSteps));
            const auto sideGains = _mm256_add_pd (sideStarts, _mm256_mul_pd (indices, sideSteps));
            decodeFour (mid + i, side + i, midGains, sideGains, lanes);
            indices = _mm256_add_pd (indices, four);
        }

        // The lanes are folded first so that the scalar tail continues from the vector peaks,
        // using its true index i.
        OutputPeaks peaks { largestLane (lanes.peakLeft), largestLane (lanes.peakRight) };

        for (; i < numSamples; ++i)
            decodeSample (mid[i], side[i], rampGain (midStart, midStep, i), rampGain (sideStart, sideStep, i), peaks);

        return peaks;
    }

    // Eight samples per step in 512-bit doubles; the tail of a block goes through the same code
    // with the lanes beyond it masked off, so that no sample takes another road.
    // Set up inside the functions that run this path: only they may hold 256-bit values.
    struct Avx512Lanes
    {
        __m256 peakLeft, peakRight;
    };

    __attribute__ ((target ("avx512f,avx512vl")))
    inline void decodeEight (float* mid, float* side, __m512d midGain, __m512d sideGain, Avx512Lanes& lanes,
                             __mmask8 lanesInBlock = 0xff) noexcept
    {
        const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));

        // Masked-off lanes load as zeros without reading past the block, because AVX-512 masked
        // loads do not fault on masked-off elements, and the masked stores write only the lanes
        // inside the block.
        const auto a = _mm512_mul_pd (_mm512_cvtps_pd (_mm256_maskz_loadu_ps (lanesInBlock, mid)), midGain);
        const auto b = _mm512_mul_pd (_mm512_cvtps_pd (_mm256_maskz_loadu_ps (lanesInBlock, side)), sideGain);
        const auto left = _mm512_cvtpd_ps (_mm512_add_pd (a, b));
        const auto right = _mm512_cvtpd_ps (_mm512_sub_pd (a, b));
        _mm256_mask_storeu_ps (mid, lanesInBlock, left);
        _mm256_mask_storeu_ps (side, lanesInBlock, right);

        // Lanes beyond the block hold zeros, which leave the peaks as they are; maxps keeps the
        // running peak when a sample is NaN.
        lanes.peakLeft = _mm256_max_ps (_mm256_and_ps (left, absMask), lanes.peakLeft);
        lanes.peakRight = _mm256_max_ps (_mm256_and_ps (right, absMask), lanes.peakRight);
    }

    __attribute__ ((target ("avx512f,avx512vl")))
    inline float largestLane (__m256 v) noexcept
    {
        // Folds the upper four lanes onto the lower four, then reuses the four-lane scan.
        const auto halves = _mm_max_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
        return largestLane (halves);
    }

    __attribute__ ((target ("avx512f,avx512vl")))
    inline __mmask8 firstLanes (int count) noexcept
    {
        // A mask with the lowest count bits set: count 3 gives 0x07 and count 8 gives 0xff. The
        // callers pass counts from 1 to 8.
        return (__mmask8) ((1u << count) - 1u);
    }

    __attribute__ ((target ("avx512f,avx512vl")))
    OutputPeaks decodeConstantGainAvx512 (float* mid, float* side, int numSamples, double midGain, double sideGain) noexcept
    {
        const auto midGains = _mm512_set1_pd (midGain);
        const auto sideGains = _mm512_set1_pd (sideGain);
        // Both accumulators start at zero and take alternate groups of eight, so successive max
        // operations are independent.
        Avx512Lanes first { _mm256_setzero_ps(), _mm256_setzero_ps() }, second = first;
        int i = 0;

        for (; i + 16 <= numSamples; i += 16)
        {
            decodeEight (mid + i, side + i, midGains, sideGains, first);
            decodeEight (mid + i + 8, side + i + 8, midGains, sideGains, second);
        }

        // After the pairs, at most one full group of eight and one masked group remain: 29 samples
        // run one pair (16), one group of eight (24) and a masked group of five with mask 0x1f.
        if (i + 8 <= numSamples)
        {
            decodeEight (mid + i, side + i, midGains, sideGains, first);
            i += 8;
        }

        if (i < numSamples)
            decodeEight (mid + i, side + i, midGains, sideGains, second, firstLanes (numSamples - i));

        // The peaks of an empty block stay 0, since nothing touches the zeroed accumulators.
        return { largestLane (_mm256_max_ps (first.peakLeft, second.peakLeft)),
                 largestLane (_mm256_max_ps (first.peakRight, second.peakRight)) };
    }

    __attribute__ ((target ("avx512f,avx512vl")))
    OutputPeaks decodeGainRampAvx512 (float* mid, float* side, int numSamples,
                                      double midStart, double midStep, double sideStart, double sideStep) noexcept
    {
        const auto midStarts = _mm512_set1_pd (midStart);
        const auto midSteps = _mm512_set1_pd (midStep);
        const auto sideStarts = _mm512_set1_pd (sideStart);
        const auto sideSteps = _mm512_set1_pd (sideStep);
        const auto eight = _mm512_set1_pd (8.0);
        // Every group, full or partial, goes through the masked call with min(8, numSamples - i)
        // lanes, and each lane keeps its own index. With zero samples the loop never runs and the
        // peaks stay 0.
        auto indices = _mm512_setr_pd (0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
        Avx512Lanes lanes { _mm256_setzero_ps(), _mm256_setzero_ps() };

        for (int i = 0; i < numSamples; i += 8)
        {
            // Same arithmetic per lane as the scalar ramp: start + index * step.
            const auto midGains = _mm512_add_pd (midStarts, _mm512_mul_pd (indices, midSteps));
            const auto sideGains = _mm512_add_pd (sideStarts, _mm512_mul_pd (indices, sideSteps));
            decodeEight (mid + i, side + i, midGains, sideGains, lanes, firstLanes (std::min (8, numSamples - i)));
            indices = _mm512_add_pd (indices, eight);
        }

        return { largestLane (lanes.peakLeft), largestLane (lanes.peakRight) };
    }

   #endif
}

OutputPeaks decodeConstantGainReference (float* mid, float* side, int numSamples, double midGain, double sideGain) noexcept
{
    // The scalar path the dispatchers take when the path value is none of the vector paths
    // compiled in.
    OutputPeaks peaks;

    for (int i = 0; i < numSamples; ++i)
        decodeSample (mid[i], side[i], midGain, sideGain, peaks);

    return peaks;
}

OutputPeaks decodeGainRampReference (float* mid, float* side, int numSamples,
                                     double midStart, double midEnd, double sideStart, double sideEnd) noexcept
{
    // Takes the ramp's ends and works out the step itself, with the same rampStep that the
    // dispatcher uses for the vector paths.
    const auto midStep = rampStep (midStart, midEnd, numSamples);
    const auto sideStep = rampStep (sideStart, sideEnd, numSamples);
    OutputPeaks peaks;

    for (int i = 0; i < numSamples; ++i)
        decodeSample (mid[i], side[i], rampGain (midStart, midStep, i), rampGain (sideStart, sideStep, i), peaks);

    return peaks;
}

OutputPeaks decodeConstantGain (float* mid, float* side, int numSamples, double midGain, double sideGain,
                                VectorPath path) noexcept
{
   #if TERVANE_HAS_NEON_PATH
    // Checked in this order; a path value whose code is not compiled for this processor family
    // falls through to the reference code below.
    if (path == VectorPath::neon)
        return decodeConstantGainNeon (mid, side, numSamples, midGain, sideGain);
   #endif

   #if TERVANE_HAS_AVX_PATH
    if (path == VectorPath::avx512)
        return decodeConstantGainAvx512 (mid, side, numSamples, midGain, sideGain);

    if (path == VectorPath::avx2)
        return decodeConstantGainAvx (mid, side, numSamples, midGain, sideGain);
   #endif

    return decodeConstantGainReference (mid, side, numSamples, midGain, sideGain);
}

OutputPeaks decodeGainRamp (float* mid, float* side, int numSamples,
                            double midStart, double midEnd, double sideStart, double sideEnd, VectorPath path) noexcept
{
    // The step is worked out once here for the vector paths; the reference code takes the ends and
    // computes the same step again.
    const auto midStep = rampStep (midStart, midEnd, numSamples);
    const auto sideStep = rampStep (sideStart, sideEnd, numSamples);

   #if TERVANE_HAS_NEON_PATH
    if (path == VectorPath::neon)
        return decodeGainRampNeon (mid, side, numSamples, midStart, midStep, sideStart, sideStep);
   #endif

   #if TERVANE_HAS_AVX_PATH
    if (path == VectorPath::avx512)
        return decodeGainRampAvx512 (mid, side, numSamples, midStart, midStep, sideStart, sideStep);

    if (path == VectorPath::avx2)
        return decodeGainRampAvx (mid, side, numSamples, midStart, midStep, sideStart, sideStep);
   #endif

    return decodeGainRampReference (mid, side, numSamples, midStart, midEnd, sideStart, sideEnd);
}

// The same gain the scalar ramp code applies at a sample index: start 0, end 1 over 3 samples
// gives step 0.5, so index 1 gets 0.5. Indices past the block continue the line.
double rampGainAt (double start, double end, int numSamples, int index) noexcept
{
    return rampGain (start, rampStep (start, end, numSamples), index);
}
}
