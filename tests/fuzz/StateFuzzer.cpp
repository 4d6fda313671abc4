// SPDX-License-Identifier: GPL-3.0-or-later
// Any block a host or a damaged project may hand to setStateInformation: no crash, no sanitizer
// report, a block that is not usable changes nothing, and whatever is restored stays in range.
#include "ExpatReference.h"
#include "TestSupport.h"

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    using Members = tervane::testing::StateSnapshot;

    void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "invariant broken: %s\n", what);
            std::abort();
        }
    }

    /** Whether the block holds the settings element at all, judged apart from the processor and
        from JUCE's parser: the envelope, then expat's verdict on the text up to its first zero. */
    bool isUsable (const uint8_t* data, size_t size)
    {
        if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
            return false;

        const auto length = (int32_t) juce::ByteOrder::littleEndianInt (data + 4);

        if (length <= 0)
            return false;

        const auto* text = reinterpret_cast<const char*> (data + 8);
        const ExpatVerdict reference (std::string_view (text, ::strnlen (text, std::min ((size_t) length, size - 8))));
        return reference.wellFormed && juce::String (reference.rootName).equalsIgnoreCase ("MYPLUGINSETTINGS");
    }
}

// libFuzzer calls this for every input it tries.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // One processor for the whole run, set back to known values before each block.
    static JuceDemoPluginAudioProcessor processor;
    processor.uiWidth = 500;
    processor.uiHeight = 400;
    processor.parameters.midValue = 0.25;
    processor.parameters.sideValue = 0.75;
    processor.storedProgramNum = 3;

    const Members before (processor);
    processor.setStateInformation (data, (int) size);
    const Members after (processor);

    if (! isUsable (data, size))
        check (after == before, "an unusable block changed the processor");

    check (std::isfinite (after.mid) && after.mid >= 0.0 && after.mid <= 1.0, "Mid is outside [0, 1]");
    check (std::isfinite (after.side) && after.side >= 0.0 && after.side <= 1.0, "Side is outside [0, 1]");
    check (after.width >= 64 && after.width <= 8192, "editor width outside 64..8192");
    check (after.height >= 64 && after.height <= 8192, "editor height outside 64..8192");
    check (after.currentProgram == before.currentProgram, "a restore selected a program");
    check (after.userMid == before.userMid && after.userSide == before.userSide, "a restore changed the user levels");
    return 0;
}
