// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecodeOptions.h"

#include "StandardStreams.h"
#include "processor/LevelText.h"

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace decode
{
namespace
{
    /** A whole number from the text and nothing else, within the limits. */
    std::optional<int> parseCount (const juce::String& text, int lowest, int highest)
    {
        const auto trimmed = text.trim();

        // Only digits after trimming, and at most six of them, so a sign, a decimal point or a
        // number too large for getIntValue never gets through: "+3" and "3.0" are refused, "0007"
        // reads as 7.
        if (trimmed.isEmpty() || trimmed.length() > 6 || ! trimmed.containsOnly ("0123456789"))
            return std::nullopt;

        const auto value = trimmed.getIntValue();
        // Both limits are inclusive.
        return value >= lowest && value <= highest ? std::optional<int> (value) : std::nullopt;
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        // A relative path is read against the working directory at parse time, so the later run
        // does not depend on the directory changing.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** What is wrong with an option's value, or nothing once it is taken into the options. */
    using Problem = std::optional<juce::String>;

    // The level is overwritten even when parsing fails; the problem returned stops parsing, so
    // that value is never used.
    Problem takeLevel (std::optional<double>& level, const juce::String& option, const juce::String& value)
    {
        if (value.isEmpty())
            return option + " needs a level in dB";

        level = parseLevel (value);

        if (! level)
            return option + " " + value.quoted() + " is not a level from -inf to +12 dB";

        return std::nullopt;
    }

    Problem takeChoice (juce::String& choice, const juce::String& value, const juce::StringArray& choices, const juce::String& problem)
    {
        // Compared and stored in lower case, so "WAV" is taken and kept as "wav".
        if (! choices.contains (value.toLowerCase()))
            return problem;

        choice = value.toLowerCase();
        return std::nullopt;
    }

    Problem takeFile (juce::File& file, const juce::String& value, const juce::String& problem)
    {
        // Only an empty value is refused; whether the file or folder exists is not checked here.
        if (value.isEmpty())
            return problem;

        file = fileFromArgument (value);
        return std::nullopt;
    }

    Problem takeChannels (Options& options, const juce::String& value)
    {
        const auto parts = juce::StringArray::fromTokens (value, ",", {});
        // Exactly two parts, each a whole number from 1 to 65535, so "3" and "1,2,3" are both
        // refused.
        const auto mid = parts.size() == 2 ? parseCount (parts[0], 1, 65535) : std::nullopt;
        const auto side = parts.size() == 2 ? parseCount (parts[1], 1, 65535) : std::nullopt;

        if (! mid || ! side)
            return juce::String ("--channels needs the Mid and the Side channel, counted from 1, as M,S (for example 3,4)");

        if (*mid == *side)
            return "--channels " + value + " names one channel for both Mid and Side";

        // Stored counted from 0: "3,4" gives Mid 2 and Side 3.
        options.channels = std::pair { *mid - 1, *side - 1 };
        return std::nullopt;
    }

    /** One option of the command line: how it is written, what the usage text says of it, and
        how its value (empty for a switch) goes into the options. */
    struct OptionSpec
    {
        const char* name;
        const char* value;   // what the usage text calls its value; nullptr for a switch
        const char* help;    // lines after the first are indented under it
        // Returns the problem with the value, or nothing once the options hold it; a switch is
        // handed an empty value.
        std::function<Problem (Options&, const juce::String&)> take;
    };

    const std::vector<OptionSpec>& optionSpecs()
    {
        // Built once on first use. Its order is both the order of the usage text and the order in
        // which parseOptions takes options, so problems are reported in this order whatever the
        // command line's order.
        static const std::vector<OptionSpec> specs {
            { "--mid", "DB", "Mid level, -inf or -80 to +12 dB (default 0)",
              [] (Options& o, const juce::String& v) { return takeLevel (o.midDecibels, "--mid", v); } },
            { "--side", "DB", "Side level, -inf or -80 to +12 dB (default 0)",
              [] (Options& o, const juce::String& v) { return takeLevel (o.sideDecibels, "--side", v); } },
            { "--program", "N|NAME", "start from one of the plug-in's programs (0-6 or its name)",
              [] (Options& o, const juce::String& v) -> Problem
              {
                  if (v.trim().isEmpty())
                      return juce::String ("--program needs a number from 0 to 6 or a program's name");

                  // Kept as trimmed text; whether it names one of the programs is not checked
                  // here.
                  o.program = v.trim();
                  return std::nullopt;
              } },
            { "--channels", "M,S", "the input's channels holding Mid and Side, from 1 (default 1,2 for\ntwo-channel files)",
              takeChannels },
            { "--side-file", "FILE", "INPUT is a mono file holding Mid and FILE a mono file holding Side",
              [] (Options& o, const juce::String& v) -> Problem
              {
                  // The "-" argument is refused here too, as well as in checkTogether for the Mid
                  // file.
                  if (v == standardStreamArgument)
                      return juce::String ("--side-file takes two files; standard input cannot be one of them");

                  return takeFile (o.sideFile, v, "--side-file needs a file");
              } },
            { "--invert-side", nullptr, "flip the Side signal's polarity, which exchanges left and right",
              [] (Options& o, const juce::String&) { o.invertSide = true; return Problem(); } },
            { "--block", "N", "frames per block, 1 to 65536 (default 512)",
              [] (Options& o, const juce::String& v) -> Problem
              {
                  const auto block = parseCount (v, 1, 65536);

                  if (! block)
                      return juce::String ("--block needs a number of frames from 1 to 65536");

                  o.blockSize = *block;
                  return std::nullopt;
              } },
            { "--format", "F", "wav, aiff or flac (default: the output's extension, else the input's)",
              [] (Options& o, const juce::String& v) { return takeChoice (o.format, v, { "wav", "aiff", "flac" }, "--format must be wav, aiff or flac"); } },
            { "--bits", "B", "8, 16, 24, 32 or 32f (default: the input's; WAV holds all of them,\nAIFF 8 to 24, FLAC 16 and 24)",
              [] (Options& o, const juce::String& v)
              { return takeChoice (o.bits, v, { "8", "16", "24", "32", "32f" }, "--bits must be 8, 16, 24, 32 or 32f"); } },
            { "--plugin", "PATH", "a .vst3 or .lv2 bundle to use instead of the installed VST3",
              [] (Options& o, const juce::String& v) { return takeFile (o.plugin, v, "--plugin needs the path of a .vst3 or .lv2 bundle"); } },
            { "--out-dir", "DIR", "write each input's result into DIR under the same name",
              [] (Options& o, const juce::String& v) { return takeFile (o.outputFolder, v, "--out-dir needs a folder"); } },
            { "--files-from", "LIST", "decode the files LIST names, one a line (- reads the list from\nstandard input); with --out-dir",
              [] (Options& o, const juce::String& v) -> Problem
              {
                  if (v.isEmpty())
                      return juce::String ("--files-from needs a file that lists the inputs, or - for standard input");

                  o.filesFrom = v;
                  return std::nullopt;
              } },
            { "--null", nullptr, "the names in LIST end in a NUL byte, as find -print0 writes them",
              [] (Options& o, const juce::String&) { o.nullSeparated = true; return Problem(); } },
            { "--skip-existing", nullptr, "leave an output that exists alone and count its input as skipped,\nso that a batch run again decodes only what is missing",
              [] (Options& o, const juce::String&) { o.skipExisting = true; return Problem(); } },
            { "--jobs", "N", "decode up to N files at once (default: the number of cores)",
              [] (Options& o, const juce::String& v) -> Problem
              {
                  const auto jobs = parseCount (v, 1, 1024);

                  if (! jobs)
                      return juce::String ("--jobs needs a number of files to decode at once, from 1 to 1024");

                  o.jobs = *jobs;
                  return std::nullopt;
              } },
            { "--report", "FILE", "write a report of every input: a CSV line each (levels, peaks, loudness,\ntrue peak, correlation, Side against Mid, timecode, scene and take), or,\nfor FILE.html, a page with a picture of each take to read in a browser",
              [] (Options& o, const juce::String& v) { return takeFile (o.report, v, "--report needs a file"); } },
            { "--force", nullptr, "replace an existing output", [] (Options& o, const juce::String&) { o.force = true; return Problem(); } },
            { "--quiet", nullptr, "no progress bar and no summary", [] (Options& o, const juce::String&) { o.quiet = true; return Problem(); } },
            { "--version", nullptr, "the version, and the plug-in used without --plugin",
              [] (Options& o, const juce::String&) { o.version = true; return Problem(); } },
            { "--help", nullptr, "this text", [] (Options& o, const juce::String&) { o.help = true; return Problem(); } },
        };

        return specs;
    }

    /** The options that are given a value, written "--option VALUE" or "--option=VALUE", as
        JUCE's argument list reads them: "--option=VALUE". */
    juce::StringArray joinValues (const juce::StringArray& arguments)
    {
        juce::StringArray joined;

        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto spec = std::find_if (optionSpecs().begin(), optionSpecs().end(),
                                            [&] (const OptionSpec& o) { return arguments[i] == o.name; });

            // Only an option that takes a value is joined, and only when another argument follows
            // it; whatever that argument looks like is joined, so "--mid -6" becomes "--mid=-6".
            // An argument already written "--mid=-6" does not match the name and passes unchanged.
            if (spec != optionSpecs().end() && spec->value != nullptr && i + 1 < arguments.size())
            {
                joined.add (arguments[i] + "=" + arguments[i + 1]);
                ++i;
            }
            else
            {
                joined.add (arguments[i]);
            }
        }

        return joined;
    }

    /** The options that do not go together, and the inputs and outputs they leave. */
    std::variant<Options, Failure> checkTogether (Options options, const juce::StringArray& positional)
    {
        const auto fail = [] (const juce::String& message) { return Failure { usageError, message }; };
        const auto isStandardStream = [] (const juce::String& argument) { return argument == standardStreamArgument; };

        // These checks run in a fixed order and the first that fails is the only one reported.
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
            // The Mid file is the first positional argument, and it may not be standard input.
            if (! positional.isEmpty() && isStandardStream (positional[0]))
                return fail ("--side-file takes two files; standard input cannot be one of them");

            if (options.channels.has_value())
                return fail ("--channels and --side-file do not go together: --side-file takes two mono files");

            // With --side-file the positional arguments are the Mid file and the output, so a
            // third means more than one pair.
            if (options.outputFolder != juce::File() || positional.size() > 2)
                return fail ("--side-file takes one pair, a Mid file and a Side file; decode a folder of pairs one pair at a time");
        }

        if (options.outputFolder != juce::File())
        {
            if (positional.isEmpty() && options.filesFrom.isEmpty())
                return fail ("no input files");

            if (positional.contains (standardStreamArgument))
                return fail ("standard input (-) has no name to write under in --out-dir; give it an OUTPUT");

            // With --out-dir every positional argument is an input and none is the output.
            options.inputs = positional;
            return options;
        }

        // Otherwise exactly one input and one output.
        if (positional.size() != 2)
            return fail (positional.size() < 2 ? "need an INPUT and an OUTPUT (or --out-dir DIR)" : "several inputs need --out-dir DIR");

        options.inputs.add (positional[0]);

        // Standard output leaves options.output as the empty File; only WAV, or no --format at
        // all, is allowed then.
        if (isStandardStream (positional[1]))
        {
            if (options.format.isNotEmpty() && options.format != "wav")
                return fail ("standard output (-) takes WAV only; convert it further down the pipe, for example with | flac -");

            return options;
        }

        options.output = fileFromArgument (positional[1]);
        return options;
    }
}

std::optional<double> parseLevel (const juce::String& text)
{
    // The plug-in's own reading of a typed level, held to the scale rather than clamped to it.
    const auto level = tervane::parseLevelText (text);

    // Out-of-range levels are refused rather than pulled to the nearest end: "13" is refused,
    // "-79.5" stays -79.5.
    if (! level.has_value() || *level < -80.0 || *level > 12.0)
        return std::nullopt;

    // The bottom of the scale, -80, stands for silence and becomes minus infinity.
    return *level <= -80.0 ? -std::numeric_limits<double>::infinity() : *level;
}

juce::String usageText()
{
    juce::String text ("usage: tervane-decode [options] INPUT OUTPUT\n"
                       "       tervane-decode [options] INPUT... --out-dir DIR\n"
                       "       tervane-decode [options] --files-from LIST --out-dir DIR\n"
                       "       tervane-decode [options] --side-file SIDE MID OUTPUT\n"
                       "\n"
                       "Decodes mid/side recordings into left/right through the ORVA Tervane 64bit plug-in.\n"
                       "INPUT - reads WAV, AIFF or FLAC from standard input; OUTPUT - writes WAV to standard output.\n"
                       "\n");

    for (const auto& spec : optionSpecs())
    {
        const auto written = juce::String (spec.name) + (spec.value != nullptr ? juce::String (" ") + spec.value : juce::String());
        const auto lines = juce::StringArray::fromLines (spec.help);
        // Two spaces, 17 padded characters and a space put the help text at column 20, which is
        // where the following lines are indented; a written form longer than 17 is not cut, so its
        // line's text starts further right.
        text << "  " << written.paddedRight (' ', 17) << " " << lines[0] << "\n";

        for (int i = 1; i < lines.size(); ++i)
            text << juce::String::repeatedString (" ", 20) << lines[i] << "\n";
    }

    return text;
}

juce::StringArray optionNames()
{
    juce::StringArray names;

    for (const auto& spec : optionSpecs())
        names.add (spec.name);

    return names;
}

std::variant<Options, Failure> parseOptions (const juce::StringArray& arguments)
{
    Options options;
    // Set before parsing so a --jobs value replaces it.
    options.jobs = numberOfCores();

    juce::ArgumentList list ("tervane-decode", joinValues (arguments));

    // Each option as often as it is given: the last value counts.
    for (const auto& spec : optionSpecs())
    {
        if (spec.value == nullptr)
        {
            // A switch is removed once if found; --help also answers to -h.
            const auto found = list.removeOptionIfFound (juce::String (spec.name) == "--help" ? "--help|-h" : spec.name);

            if (found)
                spec.take (options, {});

            continue;
        }

        // Every occurrence of a value option is taken in turn, so the last value counts and the
        // first bad one stops parsing with a usage error.
        while (list.containsOption (spec.name))
            if (const auto problem = spec.take (options, list.removeValueForOption (spec.name)))
                return Failure { usageError, *problem };
    }

    juce::StringArray positional;

    for (int i = 0; i < list.size(); ++i)
    {
        // Whatever is left that starts with two dashes was not matched by any option; a lone "-"
        // and other arguments stay positional.
        if (list[i].text.startsWith ("--"))
            return Failure { usageError, "unknown option " + list[i].text };

        positional.add (list[i].text);
    }

    // --help and --version skip the checks on inputs and outputs, so either works with no files
    // named.
    if (options.help || options.version)
        return options;

    return checkTogether (std::move (options), positional);
}

int numberOfCores()
{
    // hardware_concurrency may return 0 when the count is unknown; at least one job is kept.
    return (int) std::max (1u, std::thread::hardware_concurrency());
}
}
