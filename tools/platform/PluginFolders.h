// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Where each system keeps VST3 plug-ins for its hosts. */
namespace tervane::platform
{
    /** The folder where a user installs a VST3 by hand so that every host finds it: ~/.vst3 on
        Linux, Common Files\VST3 on Windows, ~/Library/Audio/Plug-Ins/VST3 on macOS. */
    inline juce::File userVst3Folder()
    {
       #if defined (_WIN32)
        const auto commonFiles = juce::SystemStats::getEnvironmentVariable ("CommonProgramFiles", "C:\\Program Files\\Common Files");
        return juce::File (commonFiles).getChildFile ("VST3");
       #elif defined (__APPLE__)
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Audio/Plug-Ins/VST3");
       #else
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
       #endif
    }
}
