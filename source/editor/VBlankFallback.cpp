// SPDX-License-Identifier: GPL-3.0-or-later
#include "VBlankFallback.h"

#include <utility>

namespace tervane
{
#if JUCE_WINDOWS
    VBlankFallback::VBlankFallback (juce::Component& w) : window (w), attachment (&w, [this] { sawVBlank = true; }) {}

    void VBlankFallback::tick()
    {
        // std::exchange reads the flag and clears it in one step, so each tick sees only vertical
        // blanks that arrived since the previous tick.
        if (std::exchange (sawVBlank, false))
            return;

        if (auto* peer = window.getPeer())
            peer->performAnyPendingRepaintsNow();
    }
#else
    VBlankFallback::VBlankFallback (juce::Component&) {}

    void VBlankFallback::tick() {}
#endif
} // namespace tervane
