// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DecodeOptions.h"
#include "FileDecoder.h"

#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

namespace decode
{
    /** Plug-in instances for the jobs, each loaded once and set to the decode's levels, then
        prepared again only when a file has another sample rate. Loaded and prepared on the
        message thread; each lent to one job at a time. */
    class DecoderPool
    {
    public:
        DecoderPool (const Options& options, const juce::File& bundle);

        std::variant<HostedDecoder*, Failure> acquire (double sampleRate);
        void release (HostedDecoder* decoder) { idle.push_back (decoder); }

    private:
        tervane::BundleHost host;
        HostedDecoder::Settings settings;
        std::vector<std::unique_ptr<HostedDecoder>> all;
        std::vector<HostedDecoder*> idle;
    };

    /** The inputs of one run, decoded up to --jobs at a time on threads of their own while the
        message thread stays free for the hosts; what became of each is printed in the order of
        the inputs, and reported at the end. */
    class Batch
    {
    public:
        Batch (const Options& options, std::vector<juce::File> inputs, const std::atomic<bool>& stopRequested);
        ~Batch();

        /** Decodes every input; the code to exit with: the first failure's, in the order of the
            inputs. */
        int run();

    private:
        /** One file on its way through a decoder, on a thread of its own. */
        struct Job
        {
            size_t index;
            std::unique_ptr<FileDecoder> file;
            HostedDecoder* decoder = nullptr;
            std::atomic<double> progress { 0.0 };
            std::atomic<bool> done { false };
            std::optional<Outcome> outcome;
            std::thread worker;
        };

        void startJobs();
        void collectFinishedJobs();
        void printReady();
        void print (const Outcome& outcome, size_t index);
        void showProgress();
        void printCount();
        bool writeReport();
        juce::File outputFor (const juce::File& input) const;

        const Options& options;
        const std::vector<juce::File> inputs;
        const std::atomic<bool>& stopRequested;
        DecoderPool pool;
        std::ostream& results;
        std::vector<std::optional<Outcome>> outcomes;
        std::vector<std::unique_ptr<Job>> active;
        size_t next = 0, printed = 0;
        bool readAhead, showsProgress, pluginFailed = false;
        struct ProgressBar;
        std::unique_ptr<ProgressBar> bar;
    };
}
