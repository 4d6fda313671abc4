// SPDX-License-Identifier: GPL-3.0-or-later
// A plug-in that does nothing: what a host pays for any JUCE plug-in, so that benchmarks can tell
// our own cost apart from it, and, under our identity, an older copy of ours that hosts may find.
#include "StandInProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StandInProcessor();
}
