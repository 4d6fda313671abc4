// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests need of the system they run on, each system's way side by side: the heap's size,
// and other programs run from outside. The Windows test programs run no other programs: those the
// tests run are the Linux decoder's and the X display's own tools.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#if defined (_WIN32)
 #include <windows.h>
 #include <psapi.h>
#else
 #include <fcntl.h>
 #include <malloc.h>
 #include <signal.h>
 #include <spawn.h>
 #include <sys/resource.h>
 #include <sys/wait.h>

extern char** environ;
#endif

namespace tervane::testing
{
    /** The bytes the process's heap holds for it. */
    inline size_t bytesInUse()
    {
       #if defined (_WIN32)
        PROCESS_MEMORY_COUNTERS_EX counters {};
        GetProcessMemoryInfo (GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*) &counters, sizeof (counters));
        return counters.PrivateUsage;
       #else
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
       #endif
    }

    /** Whether these tests run other programs on this system. */
   #if defined (_WIN32)
    constexpr bool canRunPrograms = false;
   #else
    constexpr bool canRunPrograms = true;
   #endif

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
       #if defined (_WIN32)
        juce::ignoreUnused (program, arguments, folder, interruptWhen);
        return {};
       #else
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
       #endif
    }
}
