// SPDX-License-Identifier: GPL-3.0-or-later
// tervane-decode: mid/side files to left/right through the plug-in itself.
#include "DecodeOptions.h"
#include "FileDecoder.h"
#include "HostedDecoder.h"
#include "InputList.h"
#include "report/CsvReport.h"
#include "report/HtmlReport.h"
#include "StandardStreams.h"
#include "TervaneVersion.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

namespace
{
    std::atomic<bool> stopRequested { false };

    extern "C" void requestStop (int)
    {
        stopRequested.store (true);
    }

    /** The batch's bar on stderr, redrawn only when it changes. */
    struct ProgressBar
    {
        void show (double fraction, int done, int total)
        {
            const auto filled = (int) (juce::jlimit (0.0, 1.0, fraction) * width);

            if (filled == lastFilled && done == lastDone)
                return;

            lastFilled = filled;
            lastDone = done;
            std::fprintf (stderr, "\r[%s%s] %3d%%  %d of %d files", juce::String::repeatedString ("#", filled).toRawUTF8(),
                          juce::String::repeatedString (" ", width - filled).toRawUTF8(), (int) (fraction * 100.0), done, total);
            std::fflush (stderr);
        }

        void finish()
        {
            if (lastFilled >= 0)
                std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", width + 32).toRawUTF8());

            lastFilled = -1;
        }

        static constexpr int width = 40;
        int lastFilled = -1, lastDone = -1;
    };

    /** Plug-in instances for the jobs, each loaded once and set to the decode's levels, then
        prepared again only when a file has another sample rate. Loaded and prepared on the
        message thread; each lent to one job at a time. */
    class DecoderPool
    {
    public:
        DecoderPool (const decode::Options& options, const juce::File& bundle)
            : host (juce::Array<juce::File> { bundle })
        {
            settings.bundle = bundle;
            settings.blockSize = options.blockSize;
            settings.program = options.program;
            settings.midDecibels = options.midDecibels;
            settings.sideDecibels = options.sideDecibels;
        }

        std::variant<decode::HostedDecoder*, decode::Failure> acquire (double sampleRate)
        {
            // One at this rate if there is one; else any, prepared again; else a new one.
            auto found = std::find_if (idle.begin(), idle.end(), [=] (auto* d) { return d->getSampleRate() == sampleRate; });

            if (found == idle.end())
                found = idle.begin();

            if (found != idle.end())
            {
                auto* decoder = *found;
                idle.erase (found);

                if (auto failure = decoder->prepare (sampleRate))
                    return *failure;

                return decoder;
            }

            settings.sampleRate = sampleRate;
            auto loaded = decode::HostedDecoder::load (host, settings);

            if (auto* failure = std::get_if<decode::Failure> (&loaded))
                return *failure;

            all.push_back (std::move (std::get<std::unique_ptr<decode::HostedDecoder>> (loaded)));
            return all.back().get();
        }

        void release (decode::HostedDecoder* decoder) { idle.push_back (decoder); }

    private:
        tervane::BundleHost host;
        decode::HostedDecoder::Settings settings;
        std::vector<std::unique_ptr<decode::HostedDecoder>> all;
        std::vector<decode::HostedDecoder*> idle;
    };

    /** One file on its way through a decoder, on a thread of its own. */
    struct Job
    {
        size_t index;
        std::unique_ptr<decode::FileDecoder> file;
        decode::HostedDecoder* decoder = nullptr;
        std::atomic<double> progress { 0.0 };
        std::atomic<bool> done { false };
        std::optional<decode::Outcome> outcome;
        std::thread worker;
    };

    juce::File outputFor (const decode::Options& options, const juce::File& input)
    {
        if (options.outputFolder == juce::File())
            return options.output;

        auto name = input.getFileName();

        if (options.format.isNotEmpty())
            name = input.getFileNameWithoutExtension() + "." + options.format;

        return options.outputFolder.getChildFile (name);
    }

    int run (const decode::Options& options)
    {
        if (options.report != juce::File() && ! options.report.getParentDirectory().isDirectory())
        {
            std::cerr << "tervane-decode: " << options.report.getFullPathName() << ": the report's folder does not exist" << std::endl;
            return decode::writeFailed;
        }

        // Standard input is the empty file; a list names files only.
        std::vector<juce::File> inputs;
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        for (const auto& name : options.inputs)
            inputs.push_back (name == decode::standardStreamArgument ? juce::File() : cwd.getChildFile (name));

        if (options.filesFrom.isNotEmpty())
        {
            auto listed = decode::readInputList (options.filesFrom, options.nullSeparated);

            if (const auto* failure = std::get_if<decode::Failure> (&listed))
            {
                std::cerr << "tervane-decode: " << failure->message << std::endl;
                return failure->code;
            }

            for (const auto& name : std::get<juce::StringArray> (listed))
                inputs.push_back (cwd.getChildFile (name));
        }

        const auto bundle = options.plugin != juce::File() ? options.plugin : decode::HostedDecoder::defaultBundle();
        DecoderPool pool (options, bundle);

        // Results go where the audio does not: stderr when the audio goes to stdout.
        auto& results = decode::writesToStandardOutput (options) ? std::cerr : std::cout;

        std::vector<std::optional<decode::Outcome>> outcomes (inputs.size());
        std::vector<std::unique_ptr<Job>> active;
        // A stream tells its length only at its end, so its progress cannot be shown.
        const auto showProgress = ! options.quiet && tervane::platform::isTerminal (tervane::platform::StandardStream::error)
                               && std::find (inputs.begin(), inputs.end(), juce::File()) == inputs.end();
        ProgressBar bar;
        size_t next = 0, printed = 0;

        // A file gets a reading thread of its own while there are cores to spare for it.
        const auto filesAtOnce = std::min ((size_t) options.jobs, inputs.size());
        const auto readAhead = filesAtOnce < (size_t) decode::numberOfCores();
        auto pluginFailed = false;

        // Prints every outcome whose turn has come, in the order of the inputs.
        const auto printReady = [&]
        {
            for (; printed < outcomes.size() && outcomes[printed].has_value(); ++printed)
            {
                bar.finish();

                if (const auto* failure = std::get_if<decode::Failure> (&*outcomes[printed]))
                {
                    std::cerr << "tervane-decode: " << failure->message << std::endl;
                    continue;
                }

                if (const auto* skipped = std::get_if<decode::Skipped> (&*outcomes[printed]))
                {
                    if (! options.quiet)
                        results << skipped->output.getFullPathName() << ": exists; skipped" << std::endl;

                    continue;
                }

                const auto& result = std::get<decode::Result> (*outcomes[printed]);

                for (const auto& warning : result.warnings)
                    std::cerr << "tervane-decode: " << warning << std::endl;

                if (! options.quiet)
                {
                    auto line = decode::displayName (result.output, false) + ": peak L " + decode::peakText (result.peakLeft)
                              + " dBFS, R " + decode::peakText (result.peakRight) + " dBFS, correlation "
                              + juce::String::formatted ("%+.2f", result.correlation);

                    if (result.samplesBeyondFullScale > 0)
                        line << ", " << juce::String (result.samplesBeyondFullScale) << " samples beyond full scale";

                    results << line << std::endl;
                }
            }
        };

        for (;;)
        {
            // Start files while there are free jobs; the plug-in is loaded here, on the message thread.
            while (active.size() < (size_t) options.jobs && next < inputs.size() && ! stopRequested.load() && ! pluginFailed)
            {
                const auto index = next++;
                auto opened = decode::FileDecoder::open (options, inputs[index], outputFor (options, inputs[index]));

                if (auto* failure = std::get_if<decode::Failure> (&opened))
                {
                    outcomes[index] = *failure;
                    continue;
                }

                if (auto* skipped = std::get_if<decode::Skipped> (&opened))
                {
                    outcomes[index] = *skipped;
                    continue;
                }

                auto job = std::make_unique<Job>();
                job->index = index;
                job->file = std::move (std::get<std::unique_ptr<decode::FileDecoder>> (opened));
                auto acquired = pool.acquire (job->file->getSampleRate());

                if (auto* failure = std::get_if<decode::Failure> (&acquired))
                {
                    // A plug-in that cannot be loaded fails every file after it as well.
                    outcomes[index] = *failure;
                    pluginFailed = failure->code == decode::pluginUnavailable;
                    continue;
                }

                job->decoder = std::get<decode::HostedDecoder*> (acquired);
                auto* j = job.get();
                job->worker = std::thread ([j, readAhead]
                {
                    auto decoded = j->file->decode (*j->decoder, readAhead, stopRequested, [j] (double p) { j->progress.store (p); });
                    j->outcome = std::visit ([] (auto&& o) { return decode::Outcome (std::move (o)); }, std::move (decoded));
                    j->done.store (true);
                });

                active.push_back (std::move (job));
            }

            if (active.empty() && (next >= inputs.size() || stopRequested.load() || pluginFailed))
                break;

            // The message thread stays free for the hosts while the jobs run.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            for (auto it = active.begin(); it != active.end();)
            {
                if (! (*it)->done.load())
                {
                    ++it;
                    continue;
                }

                (*it)->worker.join();
                pool.release ((*it)->decoder);
                outcomes[(*it)->index] = std::move ((*it)->outcome);
                it = active.erase (it);
            }

            printReady();

            if (showProgress)
            {
                double sum = 0.0;
                int done = 0;

                for (const auto& o : outcomes)
                    done += o.has_value() ? 1 : 0;

                for (const auto& job : active)
                    sum += job->progress.load();

                bar.show ((done + sum) / (double) inputs.size(), done, (int) inputs.size());
            }
        }

        printReady();
        bar.finish();

        // Inputs never started, when Ctrl-C or the plug-in stopped the batch.
        for (size_t i = 0; i < outcomes.size(); ++i)
            if (! outcomes[i].has_value())
                outcomes[i] = decode::Failure { stopRequested.load() ? decode::interrupted : decode::pluginUnavailable,
                                                decode::displayName (inputs[i], true) + ": not decoded" };

        // A batch's count, which tells at a glance what a run that resumed had left to do.
        if (! options.quiet && outcomes.size() > 1)
        {
            int decoded = 0, skipped = 0, failed = 0;

            for (const auto& o : outcomes)
                (std::holds_alternative<decode::Result> (*o) ? decoded : std::holds_alternative<decode::Skipped> (*o) ? skipped : failed)++;

            results << juce::String (outcomes.size()) << " inputs: " << decoded << " decoded, " << skipped << " skipped, "
                    << failed << " failed" << std::endl;
        }

        if (options.report != juce::File())
        {
            std::vector<decode::ReportRow> rows;

            for (size_t i = 0; i < inputs.size(); ++i)
                rows.push_back ({ inputs[i], *outcomes[i] });

            const auto isPage = options.report.hasFileExtension ("html;htm");

            if (! options.report.replaceWithText (isPage ? decode::htmlReportText (rows) : decode::csvReportText (rows)))
            {
                std::cerr << "tervane-decode: " << options.report.getFullPathName() << ": cannot write the report" << std::endl;
                return decode::writeFailed;
            }
        }

        // The first failure's code, in the order of the inputs.
        for (const auto& o : outcomes)
            if (const auto* failure = std::get_if<decode::Failure> (&*o))
                return failure->code;

        return decode::success;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = decode::parseOptions (arguments);

    if (const auto* failure = std::get_if<decode::Failure> (&parsed))
    {
        std::cerr << "tervane-decode: " << failure->message << "\n\n" << decode::usageText();
        return failure->code;
    }

    const auto& options = std::get<decode::Options> (parsed);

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

    tervane::platform::useBinaryStandardStreams();
    tervane::platform::reportBrokenPipesAsErrors();
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    // Plug-in hosting wants JUCE's message thread, which is this one.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
