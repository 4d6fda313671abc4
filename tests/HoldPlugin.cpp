// SPDX-License-Identifier: GPL-3.0-or-later
// Loads a VST3 through JUCE's hosting, as a host does while a project that uses it is open, and
// keeps it loaded until its standard input ends: the installer's tests upgrade and uninstall the
// plug-in meanwhile.
//
// tervane-hold-plugin BUNDLE
#include "hosting/BundleHost.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tervane-hold-plugin BUNDLE\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle{ juce::String (juce::CharPointer_UTF8 (argv[1])) };
    tervane::BundleHost host (juce::Array<juce::File>{ bundle });
    juce::String error;
    auto plugin = host.load (bundle, 48000.0, 512, error);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "tervane-hold-plugin: %s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("holding %s\n", plugin->getName().toRawUTF8());
    std::fflush (stdout);

    while (std::getchar() != EOF)
    {
    }

    return 0;
}
