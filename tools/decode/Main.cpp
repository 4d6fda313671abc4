// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-decode: mid/side files to left/right through the plug-in itself.
#include "Batch.h"
#include "InputList.h"
#include "StandardStreams.h"
#include "TervaneVersion.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

namespace
{
    // Set only by the SIGINT and SIGTERM handler, never cleared, and passed by reference to the
    // batch, which reads it while it decodes.
    std::atomic<bool> stopRequested { false };

    // C linkage to suit std::signal; the handler only raises the flag and leaves all stopping to
    // the batch.
    extern "C" void requestStop (int)
    {
        stopRequested.store (true);
    }

    // Checks the report's folder before any input is read, so a report that could never be written
    // fails at once with writeFailed instead of after a whole batch.
    int run (const decode::Options& options)
    {
        // The empty juce::File means no report was asked for, so only a named report whose parent
        // folder is missing is refused.
        if (options.report != juce::File() && ! options.report.getParentDirectory().isDirectory())
        {
            std::cerr << "tervane-decode: " << options.report.getFullPathName() << ": the report's folder does not exist" << std::endl;
            return decode::writeFailed;
        }

        // Standard input is the empty file; a list names files only.
        std::vector<juce::File> inputs;
        // Relative names on the command line and in the list resolve against the working
        // directory; the command line's inputs come first, then the list's, in their order.
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        for (const auto& name : options.inputs)
            inputs.push_back (name == decode::standardStreamArgument ? juce::File() : cwd.getChildFile (name));

        if (options.filesFrom.isNotEmpty())
        {
            auto listed = decode::readInputList (options.filesFrom, options.nullSeparated);

            // A list that cannot be read ends the run before any decode, with the list's own exit
            // code and message.
            if (const auto* failure = std::get_if<decode::Failure> (&listed))
            {
                std::cerr << "tervane-decode: " << failure->message << std::endl;
                return failure->code;
            }

            for (const auto& name : std::get<juce::StringArray> (listed))
                inputs.push_back (cwd.getChildFile (name));
        }

        // The batch's own result becomes the exit code.
        return decode::Batch (options, std::move (inputs), stopRequested).run();
    }
}

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    // argv[0], the program's name, is left out; each argument is read as UTF-8.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = decode::parseOptions (arguments);

    // A parse failure prints its message and then the usage, both on standard error.
    if (const auto* failure = std::get_if<decode::Failure> (&parsed))
    {
        std::cerr << "tervane-decode: " << failure->message << "\n\n" << decode::usageText();
        return failure->code;
    }

    const auto& options = std::get<decode::Options> (parsed);

    // Help and version are answered before the terminal checks, so they work when run straight
    // from a terminal.
    if (options.help)
    {
        std::cout << decode::usageText();
        return decode::success;
    }

    if (options.version)
    {
        std::cout << "tervane-decode " << tervane::versionString << "\n"
                  << "plug-in: " << decode::HostedDecoder::defaultBundle().getFullPathName() << std::endl;
        return decode::success;
    }

    // Binary audio is never written to a terminal; this is checked only when the options send
    // output to standard output.
    if (decode::writesToStandardOutput (options) && tervane::platform::isTerminal (tervane::platform::StandardStream::output))
    {
        std::cerr << "tervane-decode: standard output is a terminal; send the audio to a file or a pipe, "
                     "for example tervane-decode take.wav - | lame - take.mp3" << std::endl;
        return decode::usageError;
    }

    if (options.inputs.contains (decode::standardStreamArgument) && tervane::platform::isTerminal (tervane::platform::StandardStream::input))
    {
        std::cerr << "tervane-decode: standard input is a terminal; send audio into it through a pipe, "
                     "for example ffmpeg -i take.mov -f wav - | tervane-decode - take-LR.wav" << std::endl;
        return decode::usageError;
    }

    // The streams are switched to binary and the signal handlers installed only after every early
    // return, just before any audio can move.
    tervane::platform::useBinaryStandardStreams();
    tervane::platform::reportBrokenPipesAsErrors();
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    // Plug-in hosting wants JUCE's message thread, which is this one.
    const juce::ScopedJuceInitialiser_GUI juce;
    // run is called while the initialiser lives, so JUCE stays set up for the whole batch and is
    // torn down only after the exit code is known.
    return run (options);
}
