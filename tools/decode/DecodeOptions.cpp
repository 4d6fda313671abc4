// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodeOptions.h"

#include "StandardStreams.h"

#include <cmath>
#include <limits>
#include <thread>

namespace decode
{
namespace
{
    // The options that take a value, written "--option VALUE" or "--option=VALUE".
    const juce::StringArray valueOptions { "--mid", "--side", "--program", "--block", "--format", "--bits", "--plugin",
                                           "--out-dir", "--channels", "--side-file", "--jobs", "--report",
                                           "--files-from" };

    /** A whole number from the text and nothing else, within the limits. */
    std::optional<int> parseCount (const juce::String& text, int lowest, int highest)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty() || trimmed.length() > 6 || ! trimmed.containsOnly ("0123456789"))
            return std::nullopt;

        const auto value = trimmed.getIntValue();
        return value >= lowest && value <= highest ? std::optional<int> (value) : std::nullopt;
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

std::optional<double> parseLevel (const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();

    if (trimmed == "-inf" || trimmed == "-infinity")
        return -std::numeric_limits<double>::infinity();

    const auto chars = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (chars.c_str(), &end);

    if (chars.empty() || end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    if (value < -80.0 || value > 12.0)
        return std::nullopt;

    return value;
}

juce::String usageText()
{
    return "usage: tervane-decode [options] INPUT OUTPUT\n"
           "       tervane-decode [options] INPUT... --out-dir DIR\n"
           "       tervane-decode [options] --files-from LIST --out-dir DIR\n"
           "       tervane-decode [options] --side-file SIDE MID OUTPUT\n"
           "\n"
           "Decodes mid/side recordings into left/right through the ORVA Tervane 64bit plug-in.\n"
           "INPUT - reads WAV, AIFF or FLAC from standard input; OUTPUT - writes WAV to standard output.\n"
           "\n"
           "  --mid DB          Mid level, -inf or -80 to +12 dB (default 0)\n"
           "  --side DB         Side level, -inf or -80 to +12 dB (default 0)\n"
           "  --program N|NAME  start from one of the plug-in's programs (0-6 or its name)\n"
           "  --channels M,S    the input's channels holding Mid and Side, from 1 (default 1,2 for\n"
           "                    two-channel files)\n"
           "  --side-file FILE  INPUT is a mono file holding Mid and FILE a mono file holding Side\n"
           "  --invert-side     flip the Side signal's polarity, which exchanges left and right\n"
           "  --block N         frames per block, 1 to 65536 (default 512)\n"
           "  --format F        wav, aiff or flac (default: the output's extension, else the input's)\n"
           "  --bits B          8, 16, 24, 32 or 32f (default: the input's; WAV holds all of them,\n"
           "                    AIFF 8 to 24, FLAC 16 and 24)\n"
           "  --plugin PATH     a .vst3 or .lv2 bundle to use instead of the installed VST3\n"
           "  --out-dir DIR     write each input's result into DIR under the same name\n"
           "  --files-from LIST decode the files LIST names, one a line (- reads the list from\n"
           "                    standard input); with --out-dir\n"
           "  --null            the names in LIST end in a NUL byte, as find -print0 writes them\n"
           "  --skip-existing   leave an output that exists alone and count its input as skipped,\n"
           "                    so that a batch run again decodes only what is missing\n"
           "  --jobs N          decode up to N files at once (default: the number of cores)\n"
           "  --report FILE     write a report of every input: a CSV line each (levels, peaks, loudness,\n"
           "                    true peak, correlation, Side against Mid, timecode, scene and take), or,\n"
           "                    for FILE.html, a page with a picture of each take to read in a browser\n"
           "  --force           replace an existing output\n"
           "  --quiet           no progress bar and no summary\n"
           "  --version         the version, and the plug-in used without --plugin\n"
           "  --help            this text\n";
}

std::variant<Options, Failure> parseOptions (const juce::StringArray& arguments)
{
    Options options;
    options.jobs = numberOfCores();

    const auto fail = [] (const juce::String& message) { return Failure { usageError, message }; };

    // JUCE's argument list reads long options as "--option=VALUE"; the space-separated form
    // becomes that first.
    juce::StringArray joined;

    for (int i = 0; i < arguments.size(); ++i)
    {
        if (valueOptions.contains (arguments[i]) && i + 1 < arguments.size())
        {
            joined.add (arguments[i] + "=" + arguments[i + 1]);
            ++i;
        }
        else
        {
            joined.add (arguments[i]);
        }
    }

    juce::ArgumentList list ("tervane-decode", joined);

    options.help = list.removeOptionIfFound ("--help|-h");
    options.version = list.removeOptionIfFound ("--version");
    options.force = list.removeOptionIfFound ("--force");
    options.quiet = list.removeOptionIfFound ("--quiet");
    options.invertSide = list.removeOptionIfFound ("--invert-side");
    options.skipExisting = list.removeOptionIfFound ("--skip-existing");
    options.nullSeparated = list.removeOptionIfFound ("--null");

    // Each value option, as often as it is given: the last one counts.
    for (const auto& option : valueOptions)
    {
        while (list.containsOption (option))
        {
            const auto value = list.removeValueForOption (option);

            if (option == "--mid" || option == "--side")
            {
                const auto level = parseLevel (value);

                if (value.isEmpty())
                    return fail (option + " needs a level in dB");

                if (! level)
                    return fail (option + " " + value.quoted() + " is not a level from -inf to +12 dB");

                (option == "--mid" ? options.midDecibels : options.sideDecibels) = *level;
            }
            else if (option == "--program")
            {
                if (value.trim().isEmpty())
                    return fail ("--program needs a number from 0 to 6 or a program's name");

                options.program = value.trim();
            }
            else if (option == "--block")
            {
                const auto block = parseCount (value, 1, 65536);

                if (! block)
                    return fail ("--block needs a number of frames from 1 to 65536");

                options.blockSize = *block;
            }
            else if (option == "--format")
            {
                if (! juce::StringArray { "wav", "aiff", "flac" }.contains (value.toLowerCase()))
                    return fail ("--format must be wav, aiff or flac");

                options.format = value.toLowerCase();
            }
            else if (option == "--bits")
            {
                if (! juce::StringArray { "8", "16", "24", "32", "32f" }.contains (value.toLowerCase()))
                    return fail ("--bits must be 8, 16, 24, 32 or 32f");

                options.bits = value.toLowerCase();
            }
            else if (option == "--plugin")
            {
                if (value.isEmpty())
                    return fail ("--plugin needs the path of a .vst3 or .lv2 bundle");

                options.plugin = fileFromArgument (value);
            }
            else if (option == "--out-dir")
            {
                if (value.isEmpty())
                    return fail ("--out-dir needs a folder");

                options.outputFolder = fileFromArgument (value);
            }
            else if (option == "--files-from")
            {
                if (value.isEmpty())
                    return fail ("--files-from needs a file that lists the inputs, or - for standard input");

                options.filesFrom = value;
            }
            else if (option == "--side-file" || option == "--report")
            {
                if (value.isEmpty())
                    return fail (option + " needs a file");

                if (option == "--side-file" && value == standardStreamArgument)
                    return fail ("--side-file takes two files; standard input cannot be one of them");

                (option == "--side-file" ? options.sideFile : options.report) = fileFromArgument (value);
            }
            else if (option == "--channels")
            {
                const auto parts = juce::StringArray::fromTokens (value, ",", {});
                const auto mid = parts.size() == 2 ? parseCount (parts[0], 1, 65535) : std::nullopt;
                const auto side = parts.size() == 2 ? parseCount (parts[1], 1, 65535) : std::nullopt;

                if (! mid || ! side)
                    return fail ("--channels needs the Mid and the Side channel, counted from 1, as M,S (for example 3,4)");

                if (*mid == *side)
                    return fail ("--channels " + value + " names one channel for both Mid and Side");

                options.channels = std::pair { *mid - 1, *side - 1 };
            }
            else if (option == "--jobs")
            {
                const auto jobs = parseCount (value, 1, 1024);

                if (! jobs)
                    return fail ("--jobs needs a number of files to decode at once, from 1 to 1024");

                options.jobs = *jobs;
            }
        }
    }

    juce::StringArray positional;

    for (int i = 0; i < list.size(); ++i)
    {
        if (list[i].text.startsWith ("--"))
            return fail ("unknown option " + list[i].text);

        positional.add (list[i].text);
    }

    if (options.help || options.version)
        return options;

    const auto isStandardStream = [] (const juce::String& argument) { return argument == standardStreamArgument; };

    if (options.force && options.skipExisting)
        return fail ("--force replaces outputs that exist and --skip-existing leaves them alone; choose one");

    if (options.nullSeparated && options.filesFrom.isEmpty())
        return fail ("--null tells how the names in a --files-from list end; give the list");

    if (options.filesFrom.isNotEmpty())
    {
        if (isStandardStream (options.filesFrom) && positional.contains (standardStreamArgument))
            return fail ("standard input cannot carry both the list of inputs and audio");

        if (options.outputFolder == juce::File())
            return fail ("--files-from needs --out-dir DIR for the outputs");
    }

    if (options.sideFile != juce::File())
    {
        if (! positional.isEmpty() && isStandardStream (positional[0]))
            return fail ("--side-file takes two files; standard input cannot be one of them");

        if (options.channels.has_value())
            return fail ("--channels and --side-file do not go together: --side-file takes two mono files");

        if (options.outputFolder != juce::File() || positional.size() > 2)
            return fail ("--side-file takes one pair, a Mid file and a Side file; decode a folder of pairs one pair at a time");
    }

    if (options.outputFolder != juce::File())
    {
        if (positional.isEmpty() && options.filesFrom.isEmpty())
            return fail ("no input files");

        if (positional.contains (standardStreamArgument))
            return fail ("standard input (-) has no name to write under in --out-dir; give it an OUTPUT");

        options.inputs = positional;
        return options;
    }

    if (positional.size() != 2)
        return fail (positional.size() < 2 ? "need an INPUT and an OUTPUT (or --out-dir DIR)"
                                           : "several inputs need --out-dir DIR");

    options.inputs.add (positional[0]);

    if (isStandardStream (positional[1]))
    {
        if (options.format.isNotEmpty() && options.format != "wav")
            return fail ("standard output (-) takes WAV only; convert it further down the pipe, for example with | flac -");

        return options;
    }

    options.output = fileFromArgument (positional[1]);
    return options;
}

int numberOfCores()
{
    return (int) std::max (1u, std::thread::hardware_concurrency());
}
}
