// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tervane
{
    /** The editor's own typeface family, embedded in the plug-in: its text is drawn in the same
        faces on every machine, whatever fonts the machine has, and in bold italic where bold
        italic is asked for. */
    class EditorTypeface final
    {
    public:
        EditorTypeface();

        /** A font of the family at a height, in the face that JUCE's style flags ask for. */
        juce::Font font (float height, int styleFlags = juce::Font::plain) const;

    private:
        // Plain, bold, italic, bold italic: indexed by the bold and italic flags.
        std::array<juce::Typeface::Ptr, 4> faces;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTypeface)
    };
}
