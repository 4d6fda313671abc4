// SPDX-License-Identifier: GPL-3.0-or-later
// The exact bits of gains, ramps and decoded samples, the same on every processor, compiler and
// vector path. Each product and sum is rounded on its own, as written: a build that fuses a
// multiplication and an addition into one rounding (as GCC does for ARM64 unless told not to)
// changes some of these bits and fails here.
//
// Random samples hardly ever show the difference: it needs an exact M*gM + S*gS within a double's
// rounding error of a point halfway between two floats. The samples below are built to sit there:
// one product rounds down by less than half a unit of its last place, which turns a sum just above
// a halfway point of the double (and so above the float's) into an exact tie of the double, which
// then rounds to the even float. Each row also checks that a fused evaluation would give other
// bits, so that the table keeps its teeth, wherever the C library's fma can say so.
#include "processor/MatrixKernel.h"
#include "processor/PluginConverter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
    using tervane::testing::bitsOf;

    std::vector<tervane::VectorPath> runnablePaths()
    {
        std::vector<tervane::VectorPath> paths;

        for (const auto path : tervane::allVectorPaths)
            if (tervane::canRun (path))
                paths.push_back (path);

        return paths;
    }

    /** Whether the C library's fma rounds once, as it must; MinGW's rounds twice (through long
        double), which would make a fused evaluation look like a separate one. The exact result
        here lies just above a double's halfway point, which a second rounding loses. Where it
        rounds twice, the rows are still checked, but not whether fusing would change them. */
    bool fmaRoundsOnce()
    {
        const volatile double justAboveHalfAnUlp = 0x1.0000002p-53;
        const auto roundsOnce = std::fma (justAboveHalfAnUlp, 1.0, 1.0) == 0x1.0000000000001p+0;

        if (! roundsOnce)
            std::cout << "this C library's fma rounds twice: what fusing would change is not checked here" << std::endl;

        return roundsOnce;
    }

    /** Where a compiler may fuse: one of the two products into the sum and the difference. */
    enum class Fused { midProduct, sideProduct };

    std::pair<float, float> decodedFused (float mid, float side, double midGain, double sideGain, Fused fused)
    {
        if (fused == Fused::midProduct)
        {
            const auto b = (double) side * sideGain;
            return { (float) std::fma ((double) mid, midGain, b), (float) std::fma ((double) mid, midGain, -b) };
        }

        const auto a = (double) mid * midGain;
        return { (float) std::fma ((double) side, sideGain, a), (float) std::fma (-(double) side, sideGain, a) };
    }

    // 1.00001323223114013671875f and 0x1.7ffeb7011d4d3p-2: their exact product lies less than half
    // a unit of the last place above 0.375 + 2^-24 + 2^-53, to which it rounds.
    constexpr float nearHalfwaySample = 0x1.0000dep+0f;
    constexpr double nearHalfwayGain = 0x1.7ffeb7011d4d3p-2;
}

TEST (SameBitsEverywhere, levelsGiveTheseGains)
{
    // The gain of a level through the plug-in's own scale, value -> dB -> gain. Only the power of
    // ten rounds here: a float times 92 is exact in a double, so nothing a compiler fuses changes
    // the decibels. The rows pin the library's pow to the same bits everywhere.
    struct Row
    {
        float value;
        double gain;
    };

    const Row rows[] = {
        { 0.0f, 0.0 },
        { 0.25f, 0x1.7249ca3bee77bp-10 },
        { 0.5f, 0x1.46e75df96dc97p-6 },
        { (float) tervane::unityValue, 0x1.fffff5de5e58dp-1 },
        { 0.75f, 0x1.209a37aef445p-2 },
        { 0.9f, 0x1.6160d71f3456fp+0 },
        { 0.123456789f, 0x1.83b46c43e6caep-12 },
        { 0.987654321f, 0x1.bf1d9bd2dd702p+1 },
        { 1.0f, 0x1.fd93c1f526de1p+1 },
    };

    for (const auto& row : rows)
    {
        const auto gain = DecibelsToGain (ValueToDecibels (row.value));
        EXPECT_EQ (bitsOf (gain), bitsOf (row.gain)) << std::hexfloat << "level " << row.value << ": gain " << gain;
    }
}

TEST (SameBitsEverywhere, rampsGiveTheseGains)
{
    // Gains of ramps between levels, most of them where a fused start + index * step rounds
    // otherwise.
    struct Row
    {
        double start, end;
        int numSamples, index;
        double gain;
        bool fusedDiffers;
    };

    const Row rows[] = {
        { 0x1.009b9cf334252p-1, 0x1.699c0f7e86e1p+0, 512, 7, 0x1.06fff2e54fac9p-1, false },
        { 0x1.009b9cf334252p-1, 0x1.699c0f7e86e1p+0, 512, 300, 0x1.094624bd9ed5ep+0, true },
        { 0x1.46e75df96dc97p-6, 0x1.fd93c1f526de1p+1, 512, 371, 0x1.72aaace8fc903p+1, true },
        { 1.0, 0.0, 64, 33, 0x1.e79e79e79e7ap-2, true },
        { 0x1.fd93c1f526de1p+1, 0x1.0624dd2f1a9fcp-10, 480, 479, 0x1.0624dd2f1a8p-10, true },
        { 0x1.5551e802f8cdcp-2, 0.4, 9, 5, nearHalfwayGain, false },
    };

    const auto checkFusing = fmaRoundsOnce();

    for (const auto& row : rows)
    {
        const auto gain = tervane::rampGainAt (row.start, row.end, row.numSamples, row.index);
        EXPECT_EQ (bitsOf (gain), bitsOf (row.gain)) << std::hexfloat << row.start << " to " << row.end << " over "
                                                     << row.numSamples << ", sample " << row.index << ": " << gain;

        const auto step = (row.end - row.start) / (double) (row.numSamples - 1);
        const auto fused = std::fma ((double) row.index, step, row.start);

        if (checkFusing)
        {
            EXPECT_EQ (bitsOf (fused) != bitsOf (row.gain), row.fusedDiffers) << std::hexfloat << row.start << ", sample " << row.index;
        }
    }
}

TEST (SameBitsEverywhere, samplesNextToAHalfwayPointDecodeToTheseBitsOnEveryPath)
{
    struct Row
    {
        float mid, side;
        double midGainStart, midGainEnd, sideGainStart, sideGainEnd;
        int numSamples, index;
        float left, right;
        Fused fusedAt;
    };

    // Constant gains fill a block of twelve samples with the same pair: every lane of every path
    // and the scalar tail give the row's bits. Ramps reach the gain above at sample 5 of 9.
    const Row rows[] = {
        { nearHalfwaySample, 0.625f, nearHalfwayGain, nearHalfwayGain, 1.0, 1.0, 12, -1, 1.0f, -0x1.fffff8p-3f, Fused::midProduct },
        { nearHalfwaySample, -0.625f, nearHalfwayGain, nearHalfwayGain, 1.0, 1.0, 12, -1, -0x1.fffff8p-3f, 1.0f, Fused::midProduct },
        { 0.625f, nearHalfwaySample, 1.0, 1.0, nearHalfwayGain, nearHalfwayGain, 12, -1, 1.0f, 0x1.fffff8p-3f, Fused::sideProduct },
        { 0.625f, -nearHalfwaySample, 1.0, 1.0, nearHalfwayGain, nearHalfwayGain, 12, -1, 0x1.fffff8p-3f, 1.0f, Fused::sideProduct },
        { nearHalfwaySample, 0.625f, 0x1.5551e802f8cdcp-2, 0.4, 1.0, 1.0, 9, 5, 1.0f, -0x1.fffff8p-3f, Fused::midProduct },
        { 0.625f, -nearHalfwaySample, 1.0, 1.0, 0x1.5551e802f8cdcp-2, 0.4, 9, 5, 0x1.fffff8p-3f, 1.0f, Fused::sideProduct },
    };

    const auto paths = runnablePaths();
    const auto checkFusing = fmaRoundsOnce();

    for (const auto path : paths)
        std::cout << "checked on the " << tervane::nameOf (path) << " path" << std::endl;

    for (const auto& row : rows)
    {
        const auto ramped = row.index >= 0;
        const auto index = ramped ? row.index : 0;
        const auto midGain = tervane::rampGainAt (row.midGainStart, row.midGainEnd, row.numSamples, index);
        const auto sideGain = tervane::rampGainAt (row.sideGainStart, row.sideGainEnd, row.numSamples, index);
        const auto fused = decodedFused (row.mid, row.side, midGain, sideGain, row.fusedAt);

        if (checkFusing)
        {
            EXPECT_TRUE (bitsOf (fused.first) != bitsOf (row.left) || bitsOf (fused.second) != bitsOf (row.right))
                << "a fused decode gives these bits too: the row no longer tells the two apart";
        }

        for (const auto path : paths)
        {
            std::vector<float> mid ((size_t) row.numSamples, row.mid), side ((size_t) row.numSamples, row.side);

            if (ramped)
                tervane::decodeGainRamp (mid.data(), side.data(), row.numSamples, row.midGainStart, row.midGainEnd,
                                         row.sideGainStart, row.sideGainEnd, path);
            else
                tervane::decodeConstantGain (mid.data(), side.data(), row.numSamples, midGain, sideGain, path);

            for (int i = ramped ? index : 0; i <= (ramped ? index : row.numSamples - 1); ++i)
            {
                EXPECT_EQ (bitsOf (mid[(size_t) i]), bitsOf (row.left)) << tervane::nameOf (path) << ", sample " << i;
                EXPECT_EQ (bitsOf (side[(size_t) i]), bitsOf (row.right)) << tervane::nameOf (path) << ", sample " << i;
            }
        }
    }
}
