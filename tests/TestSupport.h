// SPDX-License-Identifier: GPL-3.0-or-later
// What several test programs need: the build's own plug-in bundles, a home of their own, the
// message loop, the heap's size, a processor's saved members and a program run from outside.
#pragma once

#include "hosting/BundleHost.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tervane::testing
{
    //==============================================================================
    /** Lets JUCE deliver what is queued: asynchronous notifications, repaints, timers. */
    inline void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** The bytes the allocator has handed out and not had back. */
    inline size_t bytesInUse()
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    //==============================================================================
    /** Everything of a processor that a restore may touch, to compare before and after. */
    struct StateSnapshot
    {
        int32_t width, height, storedProgram, currentProgram;
        double mid, side, userMid, userSide;

        explicit StateSnapshot (const JuceDemoPluginAudioProcessor& p)
            : width (p.uiWidth), height (p.uiHeight), storedProgram (p.storedProgramNum), currentProgram (p.currentProgram),
              mid (p.parameters.midValue), side (p.parameters.sideValue),
              userMid (p.parameters.userMidValue), userSide (p.parameters.userSideValue)
        {
        }

        bool operator== (const StateSnapshot& o) const
        {
            return width == o.width && height == o.height && storedProgram == o.storedProgram
                && currentProgram == o.currentProgram && mid == o.mid && side == o.side
                && userMid == o.userMid && userSide == o.userSide;
        }
    };

    //==============================================================================
    enum class Format { vst3, lv2 };

    inline const char* const lv2Uri = "https://orvaaudio.com/plugins/tervane64bit";

    /** The bundle folder around a plug-in binary: .../Name.vst3/Contents/<arch>/Name.so, or
        .../Name.lv2/Name.so. */
    inline juce::File bundleAround (const juce::File& binary)
    {
        const auto folder = binary.getParentDirectory();
        return folder.hasFileExtension ("lv2") ? folder : folder.getParentDirectory().getParentDirectory();
    }

   #if defined (TERVANE_VST3_BINARY) && defined (TERVANE_LV2_BINARY)
    /** The build's own bundles: whatever other copies of ours are installed where hosts look,
        these are the ones the tests load. */
    inline juce::File builtBundle (Format format)
    {
        return bundleAround (juce::File (format == Format::vst3 ? TERVANE_VST3_BINARY : TERVANE_LV2_BINARY));
    }

    /** One host for the program, as a DAW scans once at start-up: each LV2 host reloads LV2's
        whole world. */
    inline BundleHost& builtBundleHost()
    {
        static BundleHost host ({ builtBundle (Format::vst3), builtBundle (Format::lv2) });
        return host;
    }

    /** A built plug-in through JUCE's hosting, buses enabled and prepared; nothing if it fails. */
    inline std::unique_ptr<juce::AudioPluginInstance> instantiateBuilt (Format format, double sampleRate, int blockSize)
    {
        juce::String error;
        auto instance = builtBundleHost().load (builtBundle (format), sampleRate, blockSize, error);

        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->prepareToPlay (sampleRate, blockSize);
        }

        return instance;
    }
   #endif

    /** A processor's parameter by its name, as hosts list it; nothing if there is none. */
    inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
    {
        for (auto* p : processor.getParameters())
            if (p->getName (1024) == name)
                return p;

        return nullptr;
    }

    /** Whether a hosted plug-in decodes: at the levels of a new instance, a block of Mid 0.5 and
        Side 0.25 comes out as left 0.75 and right 0.25. */
    inline bool decodesAtNewLevels (juce::AudioPluginInstance& plugin)
    {
        constexpr int blockSize = 512;
        plugin.enableAllBuses();
        plugin.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, blockSize);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, blockSize);
        plugin.processBlock (buffer, midi);
        plugin.releaseResources();
        return buffer.getSample (0, blockSize - 1) == 0.75f && buffer.getSample (1, blockSize - 1) == 0.25f;
    }

    //==============================================================================
    /** A fresh home folder for this process and the programs it starts, as if another user had
        installed plug-ins of their own; the old home comes back at the end. */
    struct TemporaryHome
    {
        TemporaryHome()
        {
            folder.createDirectory();

            if (const auto* home = std::getenv ("HOME"))
                previous = home;

            ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryHome()
        {
            ::setenv ("HOME", previous.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        /** Copies a bundle into a folder of the home, under its own name or another. */
        bool install (const juce::File& bundle, const juce::String& pluginFolder, const juce::String& name = {}) const
        {
            const auto target = folder.getChildFile (pluginFolder).getChildFile (name.isEmpty() ? bundle.getFileName() : name);
            return target.getParentDirectory().createDirectory() && bundle.copyDirectoryTo (target);
        }

        juce::File folder { juce::File::createTempFile ("home") };
        juce::String previous;
    };

    //==============================================================================
    /** What a program run from outside did: its exit code (128 + the signal if one ended it),
        what it printed, and its peak memory. */
    struct ProgramRun
    {
        int exitCode = -1;
        juce::String out, err;
        long peakKilobytes = 0;
    };

    /** Runs a program with the arguments, its output captured through files in `folder`;
        interrupts it with Ctrl-C once interruptWhen says so. */
    inline ProgramRun runProgram (const juce::String& program, const juce::StringArray& arguments, const juce::File& folder,
                                  std::function<bool()> interruptWhen = {})
    {
        const auto outFile = folder.getChildFile ("stdout.txt"), errFile = folder.getChildFile ("stderr.txt");
        std::vector<std::string> args { program.toStdString() };

        for (const auto& a : arguments)
            args.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        pid_t pid = 0;
        ProgramRun run;
        const auto started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);

        if (! started)
            return run;

        if (interruptWhen)
        {
            for (int tries = 0; tries < 1000 && ! interruptWhen(); ++tries)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            kill (pid, SIGINT);
        }

        int status = 0;
        rusage usage {};
        wait4 (pid, &status, 0, &usage);

        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.out = outFile.loadFileAsString();
        run.err = errFile.loadFileAsString();
        run.peakKilobytes = usage.ru_maxrss;
        outFile.deleteFile();
        errFile.deleteFile();
        return run;
    }
}
