// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include "ExitCodes.h"

#include <optional>
#include <variant>

namespace decode
{
    /** What the command line asked for. */
    struct Options
    {
        juce::StringArray inputs;   // as given; "-" is standard input
        juce::File output;          // one input; empty for standard output ("-")
        juce::File outputFolder;    // several inputs, --out-dir
        juce::String filesFrom;     // --files-from: a list of inputs, "-" for standard input
        bool nullSeparated = false; // --null: the list's names end in NUL, not a line end
        juce::File plugin;          // --plugin, or empty for the installed VST3

        std::optional<double> midDecibels, sideDecibels;   // -infinity for silence
        juce::String program;       // a number or a name, empty for none
        int blockSize = 512;
        juce::String format;        // "wav", "aiff", "flac", or empty to keep the input's
        juce::String bits;          // "8", "16", "24", "32", "32f", or empty to keep the input's

        std::optional<std::pair<int, int>> channels;   // --channels M,S, counted from 0
        juce::File sideFile;        // --side-file: INPUT holds Mid and this file Side
        bool invertSide = false;
        int jobs = 1;
        juce::File report;          // --report, or empty for none

        bool force = false;
        bool skipExisting = false;
        bool quiet = false;
        bool help = false;
        bool version = false;
    };

    /** Whether the one output is standard output. */
    inline bool writesToStandardOutput (const Options& options)
    {
        return options.outputFolder == juce::File() && options.output == juce::File();
    }

    /** Reads the arguments (without the program name). */
    std::variant<Options, Failure> parseOptions (const juce::StringArray& arguments);

    /** Reads a level as the plug-in reads a typed one, from -80 dB or -inf (silence, given as
        -infinity) to +12; nothing for text that is no level or lies beyond the scale. */
    std::optional<double> parseLevel (const juce::String& text);

    /** What --help prints, written from the table of options. */
    juce::String usageText();

    /** Every option's name, in the order --help lists them. */
    juce::StringArray optionNames();

    /** The cores the decoder may keep busy: the default of --jobs. */
    int numberOfCores();
}
