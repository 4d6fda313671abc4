// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 entry point of our UI, in front of JUCE's own (compiled under another name).
//
// With two copies of the bundle on a host's LV2 search path, lilv reads both bundles' data and
// may take the plug-in's binary from one copy and the UI's binary from the other. JUCE's UI then
// runs in a second copy of JUCE and works on a plug-in instance that the first copy created:
// it starts that second copy's message and timer threads, which nothing stops when the host
// unloads the UI's library, and the next tick of its timer thread jumps into unmapped code. If
// the two copies are different versions, the UI would even misread the instance's layout.
//
// So a UI asked for an instance that another loaded copy created hands the whole UI over to that
// copy's own UI entry point: every UI then lives in the library of its instance, as it does when
// only one copy is installed.
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <set>

// JUCE's UI entry point, renamed when its wrapper is compiled.
extern "C" const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);

namespace
{
    /** A UI that another copy of the plug-in runs for an instance of its own. */
    struct ForwardedUi
    {
        void* library;
        const LV2UI_Descriptor* descriptor;
        LV2UI_Handle handle;
    };

    std::mutex forwardedLock;
    std::set<const ForwardedUi*> forwardedUis;

    const ForwardedUi* asForwarded (LV2UI_Handle handle)
    {
        const std::lock_guard<std::mutex> lock (forwardedLock);
        const auto* ui = static_cast<const ForwardedUi*> (handle);
        return forwardedUis.count (ui) != 0 ? ui : nullptr;
    }

    const LV2UI_Descriptor& ownDescriptor()
    {
        return *juceLv2UiDescriptor (0);
    }

    const void* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return (*f)->data;

        return nullptr;
    }

    /** The file of the library whose code created the plug-in instance behind an LV2 handle.
        The handle is the C++ object that a copy of our wrapper created; its first word is the
        address of its class's table of virtual functions, which lies in that copy's library. */
    const char* libraryOfInstance (const void* instance)
    {
        Dl_info info {};

        if (instance == nullptr || dladdr (*static_cast<void* const*> (instance), &info) == 0)
            return nullptr;

        return info.dli_fname;
    }

    const char* ownLibrary()
    {
        Dl_info info {};
        return dladdr (reinterpret_cast<const void*> (&ownDescriptor), &info) != 0 ? info.dli_fname : nullptr;
    }

    LV2UI_Handle forward (const char* library, const char* pluginUri, const char* bundlePath,
                          LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
    {
        // Already loaded, as it runs the instance; this only holds it while the UI lives.
        auto* handle = dlopen (library, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);

        if (handle == nullptr)
            return nullptr;

        using Entry = const LV2UI_Descriptor* (*) (uint32_t);
        const auto entry = reinterpret_cast<Entry> (dlsym (handle, "lv2ui_descriptor"));
        const auto* descriptor = entry != nullptr ? entry (0) : nullptr;

        if (descriptor == nullptr || std::strcmp (descriptor->URI, ownDescriptor().URI) != 0)
        {
            dlclose (handle);
            return nullptr;
        }

        auto* inner = descriptor->instantiate (descriptor, pluginUri, bundlePath, writeFunction, controller, widget, features);

        if (inner == nullptr)
        {
            dlclose (handle);
            return nullptr;
        }

        auto* ui = new ForwardedUi { handle, descriptor, inner };
        const std::lock_guard<std::mutex> lock (forwardedLock);
        forwardedUis.insert (ui);
        return ui;
    }

    LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                              LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                              const LV2_Feature* const* features)
    {
        const auto* instance = findFeature (features, LV2_INSTANCE_ACCESS_URI);
        const auto* library = libraryOfInstance (instance);
        const auto* own = ownLibrary();

        if (library != nullptr && own != nullptr && std::strcmp (library, own) != 0)
            return forward (library, pluginUri, bundlePath, writeFunction, controller, widget, features);

        return ownDescriptor().instantiate (&ownDescriptor(), pluginUri, bundlePath, writeFunction, controller,
                                            widget, features);
    }

    void cleanup (LV2UI_Handle handle)
    {
        if (const auto* ui = asForwarded (handle))
        {
            {
                const std::lock_guard<std::mutex> lock (forwardedLock);
                forwardedUis.erase (ui);
            }

            ui->descriptor->cleanup (ui->handle);
            dlclose (ui->library);
            delete ui;
            return;
        }

        ownDescriptor().cleanup (handle);
    }

    void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (const auto* ui = asForwarded (handle))
        {
            if (ui->descriptor->port_event != nullptr)
                ui->descriptor->port_event (ui->handle, port, size, format, buffer);

            return;
        }

        if (ownDescriptor().port_event != nullptr)
            ownDescriptor().port_event (handle, port, size, format, buffer);
    }

    /** The interface the UI that runs behind a handle offers for a URI, and the handle to give it. */
    template <typename Interface>
    const Interface* interfaceFor (LV2UI_Handle& handle, const char* uri)
    {
        const auto* descriptor = &ownDescriptor();

        if (const auto* ui = asForwarded (handle))
        {
            descriptor = ui->descriptor;
            handle = ui->handle;
        }

        return descriptor->extension_data != nullptr ? static_cast<const Interface*> (descriptor->extension_data (uri))
                                                     : nullptr;
    }

    const void* extensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle)
        {
            const auto* inner = interfaceFor<LV2UI_Idle_Interface> (handle, LV2_UI__idleInterface);
            return inner != nullptr ? inner->idle (handle) : 0;
        } };

        static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height)
        {
            const auto* inner = interfaceFor<LV2UI_Resize> (handle, LV2_UI__resize);
            return inner != nullptr ? inner->ui_resize (handle, width, height) : 1;
        } };

        static const LV2_Options_Interface options {
            [] (LV2_Handle handle, LV2_Options_Option* requested)
            {
                const auto* inner = interfaceFor<LV2_Options_Interface> (handle, LV2_OPTIONS__interface);
                return inner != nullptr ? inner->get (handle, requested) : (uint32_t) LV2_OPTIONS_ERR_UNKNOWN;
            },
            [] (LV2_Handle handle, const LV2_Options_Option* given)
            {
                const auto* inner = interfaceFor<LV2_Options_Interface> (handle, LV2_OPTIONS__interface);
                return inner != nullptr ? inner->set (handle, given) : (uint32_t) LV2_OPTIONS_ERR_UNKNOWN;
            } };

        // The same interfaces as JUCE's UI, each passed on to the UI behind the handle.
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idle;

        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resize;

        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &options;

        return ownDescriptor().extension_data != nullptr ? ownDescriptor().extension_data (uri) : nullptr;
    }
}

extern "C" __attribute__ ((visibility ("default"))) const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0 || juceLv2UiDescriptor (0) == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor { ownDescriptor().URI, instantiate, cleanup, portEvent, extensionData };
    return &descriptor;
}
