// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processor/VectorPath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decode
{
    /** A take's stereo image as a density of samples: Mid up, Side across, left to the upper
        left. Polar: a sample's angle as it is, its distance from the centre by its level, from
        the floor at the centre to full scale at the edge, so that quiet and loud takes read on
        the same grid. Every vector path places every sample in the cell the plain path does. */
    class Goniometer final
    {
    public:
        /** The grid, in cells across and up. */
        static constexpr int size = 192;

        /** The level at the centre; the edge is full scale. */
        static constexpr double floorDecibels = -60.0;

        explicit Goniometer (tervane::VectorPath path = tervane::activeVectorPath());

        /** Samples that must be numbers. */
        void add (const float* left, const float* right, int numFrames) noexcept;

        /** How many samples fell in each cell, row by row from the top, on a log scale from 0
            (none) to 255 (the most of any cell); lets the counts go. */
        std::vector<uint8_t> finish();

    private:
        const tervane::VectorPath path;
        std::vector<uint32_t> counts = std::vector<uint32_t> ((std::size_t) (size * size), 0);
    };
} // namespace decode
