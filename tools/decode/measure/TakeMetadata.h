// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AudioFileLayout.h"

#include <optional>

namespace decode
{
    /** What a field recorder wrote about a take: where it starts on the day's clock (bext's
        TimeReference, with iXML's timecode rate where it gives one) and its sound report
        fields from iXML. Texts are as the file holds them, entities decoded. */
    struct TakeMetadata
    {
        std::optional<uint64_t> timeReference; // samples since midnight
        double sampleRate = 0.0;
        int timecodeNumerator = 0, timecodeDenominator = 1; // frames per second; 0: none given
        bool dropFrame = false;
        juce::String scene, take, tape, note;

        /** Reads a take's bext and iXML chunks; chunks too short or malformed give nothing. */
        static TakeMetadata fromChunks (const std::vector<Chunk>& chunks, double sampleRate);

        bool hasTimecode() const noexcept { return timeReference.has_value() && sampleRate > 0.0; }

        /** The day's clock at a time into the take: "10:00:00:00" (";" before the frames when
            drop-frame) with a timecode rate, "10:00:00.000" without. Empty without a
            TimeReference. */
        juce::String timecodeAt (double secondsIntoTake) const;
    };
} // namespace decode
