// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests need of the system they run on, each system's way side by side: the heap's size,
// other programs run from outside, and the X display's own tools. The Windows test programs run no
// other programs (those the tests run are the Linux decoder's), except the display's tools under
// Wine, which shows its windows on that display.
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

    //==============================================================================
    /** Whether the tests can use the X display's own tools (xdotool, import): on Linux, and from a
        Windows test program under Wine, which can start the machine's own programs. */
    inline bool canUseDisplayTools()
    {
       #if defined (_WIN32)
        return GetProcAddress (GetModuleHandleA ("ntdll.dll"), "wine_get_version") != nullptr;
       #else
        return true;
       #endif
    }

   #if defined (_WIN32)
    /** The machine's own name of a file that a Windows program under Wine sees. */
    inline juce::String unixPathOf (const juce::File& file)
    {
        using GetUnixName = char* (__cdecl*) (const wchar_t*);
        const auto getUnixName = (GetUnixName) (void*) GetProcAddress (GetModuleHandleA ("kernel32.dll"), "wine_get_unix_file_name");

        if (getUnixName == nullptr)
            return {};

        auto* name = getUnixName (file.getFullPathName().toWideCharPointer());

        if (name == nullptr)
            return {};

        const juce::String result { juce::CharPointer_UTF8 (name) };
        HeapFree (GetProcessHeap(), 0, name);
        return result;
    }
   #endif

    /** Runs one of the X display's tools with the arguments (files among them named as the machine
        names them) and gives its exit code, -1 if it cannot run. Under Wine a Windows program can
        start one but not wait for it: a shell runs it and leaves its exit code in a file. */
    inline int runDisplayTool (const juce::String& program, const juce::StringArray& arguments, const juce::File& folder)
    {
       #if defined (_WIN32)
        if (! canUseDisplayTools())
            return -1;

        const auto quoted = [] (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; };
        const auto script = folder.getChildFile ("display-tool.sh"), done = folder.getChildFile ("exit-code");
        juce::String line = quoted (program);

        for (const auto& a : arguments)
            line << " " << quoted (a);

        done.deleteFile();
        const auto doneName = quoted (unixPathOf (done));

        if (! script.replaceWithText (line + " >/dev/null 2>&1\necho $? >" + doneName + ".part && mv " + doneName + ".part " + doneName + "\n",
                                      false, false, "\n"))
            return -1;

        // Wine splits the command line as Windows does, at double quotes.
        const auto commandLine = "/bin/sh \"" + unixPathOf (script) + "\"";
        std::wstring command (commandLine.toWideCharPointer());
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION process {};

        if (! CreateProcessW (nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return -1;

        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);

        for (int tries = 0; tries < 600 && ! done.existsAsFile(); ++tries)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        script.deleteFile();
        const auto code = done.existsAsFile() ? done.loadFileAsString().trim().getIntValue() : -1;
        done.deleteFile();
        return code;
       #else
        return runProgram (program, arguments, folder).exitCode;
       #endif
    }

    /** The X window that shows a window whose native handle this is: the handle itself on Linux;
        under Wine, the window Wine made for it. */
    inline juce::String xWindowOf (void* nativeHandle)
    {
       #if defined (_WIN32)
        nativeHandle = GetPropA ((HWND) nativeHandle, "__wine_x11_whole_window");
       #endif
        return "0x" + juce::String::toHexString ((juce::pointer_sized_int) nativeHandle);
    }

    /** A file's name as the X display's tools take it. */
    inline juce::String displayToolPathOf (const juce::File& file)
    {
       #if defined (_WIN32)
        return unixPathOf (file);
       #else
        return file.getFullPathName();
       #endif
    }
}
