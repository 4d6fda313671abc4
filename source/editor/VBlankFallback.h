// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tervane
{
    /** Keeps a window drawing where the display never reports a vertical blank.

        On Windows, JUCE holds every repaint of a window until the display reports a vertical blank.
        A session with no graphics adapter behind it (Wine without a GPU, some virtual machines and
        remote desktops) reports none, and the window would keep its first paint for ever. The editor
        calls tick() from its refresh timer: if no vertical blank came since the last tick, the
        repaints waiting on the window are drawn there and then. Where a vertical blank comes, or on a
        platform that draws its repaints itself, tick() does nothing. */
    class VBlankFallback final
    {
    public:
        explicit VBlankFallback (juce::Component& window);

        void tick();

    private:
#if JUCE_WINDOWS
        juce::Component& window;
        juce::VBlankAttachment attachment;
        bool sawVBlank = false;
#endif

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBlankFallback)
    };
} // namespace tervane
