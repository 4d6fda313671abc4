// SPDX-License-Identifier: GPL-3.0-or-later
// The level sums a decode's figures come from: the same bits on every vector path.
#include "LevelSums.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

// Each non-scalar vector path that this processor can run is given the same data as the scalar
// path. Its sums must match the scalar path's to the bit, and its extremes and over count must be
// equal.
TEST (LevelSums, everyVectorPathGivesTheScalarPathsBits)
{
    struct Case
    {
        const char* name;
        int length;
        float oddOne;   // put into a few frames; 0 for none
    };

    // 4799 is odd, so any width above one leaves a tail, and 3 frames exercise a very short input.
    const Case cases[] {
        { "a decode's stretch", 4800, 0.0f },
        { "a stretch whose length is no multiple of the lanes", 4799, 0.0f },
        { "with samples beyond full scale", 1003, 1.5f },
        { "with NaNs", 1001, std::numeric_limits<float>::quiet_NaN() },
        { "with infinities", 999, -std::numeric_limits<float>::infinity() },
        { "a few frames", 3, 0.0f },
    };

    for (const auto path : tervane::allVectorPaths)
    {
        if (path == tervane::VectorPath::scalar || ! tervane::canRun (path))
            continue;

        for (const auto& c : cases)
        {
            // The generator is reseeded for every case, so every path sees identical inputs for a
            // given case.
            juce::Random random (5);
            std::vector<float> a ((size_t) c.length), b ((size_t) c.length);

            for (size_t i = 0; i < a.size(); ++i)
            {
                a[i] = 0.9f * (random.nextFloat() - 0.5f);
                b[i] = 0.3f * a[i] + 0.5f * (random.nextFloat() - 0.5f);
            }

            // The odd value goes to frames 0, 17 and the last frame, into a at even indices and
            // into b at odd ones. Index 17 fits because every case carrying a value has more than
            // 17 frames.
            if (c.oddOne != 0.0f)
                for (const auto i : { 0, 17, c.length - 1 })
                    ((i % 2 == 0) ? a : b)[(size_t) i] = c.oddOne;

            const auto scalar = decode::LevelSums::of (a.data(), b.data(), c.length, tervane::VectorPath::scalar);
            const auto vector = decode::LevelSums::of (a.data(), b.data(), c.length, path);
            const auto where = juce::String (tervane::nameOf (path)) + ", " + c.name;

            // The sums are compared as %a hex text, which shows every bit of a double. It also
            // lets two NaNs match where == would not.
            for (const auto [ours, reference] : { std::pair { vector.aa, scalar.aa }, std::pair { vector.bb, scalar.bb },
                                                  std::pair { vector.ab, scalar.ab }, std::pair { vector.mean, scalar.mean } })
                EXPECT_EQ (juce::String::formatted ("%a", ours), juce::String::formatted ("%a", reference)) << where;

            // These are compared with ==, so here +0 and -0 count as the same.
            for (const auto [ours, reference] : { std::pair { vector.minA, scalar.minA }, std::pair { vector.maxA, scalar.maxA },
                                                  std::pair { vector.minB, scalar.minB }, std::pair { vector.maxB, scalar.maxB } })
                EXPECT_EQ (ours, reference) << where;

            EXPECT_EQ (vector.beyondFullScale, scalar.beyondFullScale) << where;
            EXPECT_TRUE (std::isfinite (vector.aa + vector.bb)) << where << ": what is no number is left out";
        }

        std::cout << "bit-exact: " << tervane::nameOf (path) << std::endl;
    }
}
