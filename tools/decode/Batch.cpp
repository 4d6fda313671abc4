// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include "report/CsvReport.h"
#include "report/HtmlReport.h"
#include "platform/Terminal.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace decode
{
/** The batch's bar on stderr, redrawn only when it changes. */
struct Batch::ProgressBar
{
    void show (double fraction, int done, int total)
    {
        // The fraction is clamped before scaling, so with a width of 40 a fraction of 0.5 fills 20
        // cells and anything above 1 fills all 40.
        const auto filled = (int) (juce::jlimit (0.0, 1.0, fraction) * width);

        // A redraw happens only when the filled cells or the count of finished files change; the
        // leading \r puts the bar back over its last drawing.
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
        // A lastFilled of -1 means no bar is on screen, so the line is blanked only after a show;
        // resetting it makes the next show draw even an unchanged bar.
        if (lastFilled >= 0)
            std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", width + 32).toRawUTF8());

        lastFilled = -1;
    }

    static constexpr int width = 40;
    int lastFilled = -1, lastDone = -1;
};

DecoderPool::DecoderPool (const Options& options, const juce::File& bundle) : host (juce::Array<juce::File> { bundle })
{
    // The settings serve every later load; acquire fills in the sample rate just before each new
    // instance is loaded.
    settings.bundle = bundle;
    settings.blockSize = options.blockSize;
    settings.program = options.program;
    settings.midDecibels = options.midDecibels;
    settings.sideDecibels = options.sideDecibels;
}

std::variant<HostedDecoder*, Failure> DecoderPool::acquire (double sampleRate)
{
    // One at this rate if there is one; else any, prepared again; else a new one.
    auto found = std::find_if (idle.begin(), idle.end(), [=] (auto* d) { return d->getSampleRate() == sampleRate; });

    // The order of choice is an idle decoder already at this rate, then the first idle one
    // prepared again for the new rate, then a fresh load.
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

    // The rate goes into the shared settings, so each fresh instance is loaded for the file that
    // asked for it.
    settings.sampleRate = sampleRate;
    auto loaded = HostedDecoder::load (host, settings);

    if (auto* failure = std::get_if<Failure> (&loaded))
        return *failure;

    // The pool owns every instance; idle and the jobs hold only raw pointers to them, which stay
    // valid while the pool lives.
    all.push_back (std::move (std::get<std::unique_ptr<HostedDecoder>> (loaded)));
    return all.back().get();
}

// Read-ahead is on when the jobs that can run at once, capped by the input count, are fewer than
// the cores: 2 jobs on 8 cores gives true, 8 on 8 gives false.
Batch::Batch (const Options& o, std::vector<juce::File> in, const std::atomic<bool>& stop)
    : options (o), inputs (std::move (in)), stopRequested (stop),
      pool (options, options.plugin != juce::File() ? options.plugin : HostedDecoder::defaultBundle()),
      // Results go where the audio does not: stderr when the audio goes to stdout.
      results (writesToStandardOutput (options) ? std::cerr : std::cout), outcomes (inputs.size()),
      // A file gets a reading thread of its own while there are cores to spare for it.
      readAhead (std::min ((size_t) options.jobs, inputs.size()) < (size_t) numberOfCores()),
      // A stream tells its length only at its end, so its progress cannot be shown.
      showsProgress (! options.quiet && tervane::platform::isTerminal (tervane::platform::StandardStream::error)
                     && std::find (inputs.begin(), inputs.end(), juce::File()) == inputs.end()),
      bar (std::make_unique<ProgressBar>())
{
}

Batch::~Batch() = default;

int Batch::run()
{
    for (;;)
    {
        startJobs();

        // The loop ends only once no job is running and no further input will start, whether
        // because all have started, a stop was asked for or the plug-in failed.
        if (active.empty() && (next >= inputs.size() || stopRequested.load() || pluginFailed))
            break;

        // The message thread stays free for the hosts while the jobs run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        collectFinishedJobs();
        printReady();
        showProgress();
    }

    // A final flush prints outcomes that were collected in the last pass of the loop.
    printReady();
    bar->finish();

    // Inputs never started, when Ctrl-C or the plug-in stopped the batch.
    for (size_t i = 0; i < outcomes.size(); ++i)
        if (! outcomes[i].has_value())
            outcomes[i] = Failure { stopRequested.load() ? interrupted : pluginUnavailable, displayName (inputs[i], true) + ": not decoded" };

    printCount();

    // A report that cannot be written decides the exit code ahead of any file's failure.
    if (options.report != juce::File() && ! writeReport())
        return writeFailed;

    // Every outcome has a value by now, so the first failure in the order of the inputs gives the
    // exit code.
    for (const auto& o : outcomes)
        if (const auto* failure = std::get_if<Failure> (&*o))
            return failure->code;

    return success;
}

juce::File Batch::outputFor (const juce::File& input) const
{
    // Without an output folder, every input is written to the single output file.
    if (options.outputFolder == juce::File())
        return options.output;

    auto name = input.getFileName();

    // The extension is swapped for the requested format, so "take.aiff" with format "wav" becomes
    // "take.wav" in the output folder.
    if (options.format.isNotEmpty())
        name = input.getFileNameWithoutExtension() + "." + options.format;

    return options.outputFolder.getChildFile (name);
}

void Batch::startJobs()
{
    // Files start while there are free jobs; the plug-in is loaded here, on the message thread.
    while (active.size() < (size_t) options.jobs && next < inputs.size() && ! stopRequested.load() && ! pluginFailed)
    {
        const auto index = next++;
        auto opened = FileDecoder::open (options, inputs[index], outputFor (inputs[index]));

        // A file that fails to open or is skipped gets its outcome at once and uses no job slot,
        // so the loop tries the next input.
        if (auto* failure = std::get_if<Failure> (&opened))
        {
            outcomes[index] = *failure;
            continue;
        }

        if (auto* skipped = std::get_if<Skipped> (&opened))
        {
            outcomes[index] = *skipped;
            continue;
        }

        auto job = std::make_unique<Job>();
        job->index = index;
        job->file = std::move (std::get<std::unique_ptr<FileDecoder>> (opened));
        auto acquired = pool.acquire (job->file->getSampleRate());

        if (auto* failure = std::get_if<Failure> (&acquired))
        {
            // A plug-in that cannot be loaded fails every file after it as well.
            outcomes[index] = *failure;
            // Only a pluginUnavailable failure stops further starts; any other failure from
            // acquire fails just this file.
            pluginFailed = failure->code == pluginUnavailable;
            continue;
        }

        job->decoder = std::get<HostedDecoder*> (acquired);
        // The thread is given a raw pointer; the Job stays in active until its thread is joined,
        // and since it sits behind a unique_ptr, its address does not move when active grows.
        auto* j = job.get();
        job->worker = std::thread ([j, this]
        {
            auto decoded = j->file->decode (*j->decoder, readAhead, stopRequested, [j] (double p) { j->progress.store (p); });
            j->outcome = std::visit ([] (auto&& o) { return Outcome (std::move (o)); }, std::move (decoded));
            // Done is stored last, after the outcome, so the thread that sees it true reads a
            // finished outcome.
            j->done.store (true);
        });

        active.push_back (std::move (job));
    }
}

void Batch::collectFinishedJobs()
{
    for (auto it = active.begin(); it != active.end();)
    {
        if (! (*it)->done.load())
        {
            ++it;
            continue;
        }

        (*it)->worker.join();
        // The thread is joined before the decoder goes back to the pool, so no other job can get
        // it while it is still in use.
        pool.release ((*it)->decoder);
        outcomes[(*it)->index] = std::move ((*it)->outcome);
        it = active.erase (it);
    }
}

void Batch::printReady()
{
    // Every outcome whose turn has come, in the order of the inputs.
    for (; printed < outcomes.size() && outcomes[printed].has_value(); ++printed)
    {
        // The bar is wiped before each line so that text never lands on it; the next showProgress
        // draws it again.
        bar->finish();
        print (*outcomes[printed], printed);
    }
}

void Batch::print (const Outcome& outcome, size_t index)
{
    if (const auto* failure = std::get_if<Failure> (&outcome))
    {
        // Failures and warnings go to stderr even when quiet; skips and results go to the results
        // stream only when not quiet.
        std::cerr << "tervane-decode: " << failure->message << std::endl;
        return;
    }

    if (const auto* skipped = std::get_if<Skipped> (&outcome))
    {
        if (! options.quiet)
            results << skipped->output.getFullPathName() << ": exists; skipped" << std::endl;

        return;
    }

    for (const auto& warning : std::get<Result> (outcome).warnings)
        std::cerr << "tervane-decode: " << warning << std::endl;

    if (! options.quiet)
        results << consoleLine ({ inputs[index], outcome }) << std::endl;
}

void Batch::showProgress()
{
    if (! showsProgress)
        return;

    // Each finished input counts as 1 and each running job as its own fraction: with 10 inputs, 3
    // done and jobs at 0.5 and 0.25, the bar shows 0.375.
    double sum = 0.0;
    int done = 0;

    for (const auto& o : outcomes)
        done += o.has_value() ? 1 : 0;

    for (const auto& job : active)
        sum += job->progress.load();

    bar->show ((done + sum) / (double) inputs.size(), done, (int) inputs.size());
}

void Batch::printCount()
{
    // A batch's count, which tells at a glance what a run that resumed had left to do.
    if (options.quiet || outcomes.size() <= 1)
        return;

    // A Result counts as decoded, a Skipped as skipped and anything else as failed; a single input
    // prints no count.
    int decoded = 0, skipped = 0, failed = 0;

    for (const auto& o : outcomes)
        (std::holds_alternative<Result> (*o) ? decoded : std::holds_alternative<Skipped> (*o) ? skipped : failed)++;

    results << juce::String (outcomes.size()) << " inputs: " << decoded << " decoded, " << skipped << " skipped, " << failed
            << " failed" << std::endl;
}

bool Batch::writeReport()
{
    std::vector<ReportRow> rows;

    for (size_t i = 0; i < inputs.size(); ++i)
        rows.push_back ({ inputs[i], *outcomes[i] });

    // A report named .html or .htm gets the page, any other name gets CSV.
    const auto isPage = options.report.hasFileExtension ("html;htm");

    if (options.report.replaceWithText (isPage ? htmlReportText (rows) : csvReportText (rows)))
        return true;

    std::cerr << "tervane-decode: " << options.report.getFullPathName() << ": cannot write the report" << std::endl;
    return false;
}
}
