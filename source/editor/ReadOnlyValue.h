// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tervane
{
    /** A value that a screen reader reads when it asks and can never set: the editor's displays
        announce nothing on their own. */
    class ReadOnlyValue final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ReadOnlyValue (std::function<juce::String()> textToRead) : text (std::move (textToRead)) {}

        bool isReadOnly() const override                       { return true; }
        juce::String getCurrentValueAsString() const override  { return text(); }
        void setValueAsString (const juce::String&) override   {}

    private:
        std::function<juce::String()> text;
    };
}
