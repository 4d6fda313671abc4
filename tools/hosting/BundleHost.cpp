// SPDX-License-Identifier: GPL-3.0-or-later
#include "BundleHost.h"
#include "platform/EnvironmentVariable.h"

#include <cstdlib>
#include <optional>

namespace tervane
{
namespace
{
    // Finds a registered format by its name, "LV2" or "VST3"; nullptr when none matches, as when
    // the constructor was given no bundle of that kind, since formats are added only there.
    juce::AudioPluginFormat* formatNamed (juce::AudioPluginFormatManager& formats, const juce::String& name)
    {
        for (auto* f : formats.getFormats())
            if (f->getName() == name)
                return f;

        return nullptr;
    }

    /** Sets an environment variable for the life of this object, then puts it back. */
    struct ScopedEnvironmentVariable
    {
        ScopedEnvironmentVariable (const char* nameToUse, const juce::String& value) : name (nameToUse)
        {
            // Keeps the old value so the destructor can put it back; a variable that was unset
            // before is removed instead, leaving the environment as it was.
            if (const auto* previous = std::getenv (name))
                saved = juce::String::fromUTF8 (previous);

            platform::setEnvironmentVariable (name, value.toRawUTF8());
        }

        ~ScopedEnvironmentVariable()
        {
            if (saved.has_value())
                platform::setEnvironmentVariable (name, saved->toRawUTF8());
            else
                platform::removeEnvironmentVariable (name);
        }

        const char* name;
        std::optional<juce::String> saved;
    };
}

BundleHost::BundleHost (const juce::Array<juce::File>& bundles)
{
    const auto home = privateHome.getFile();
    const auto lv2Folder = home.getChildFile (".lv2");
    lv2Folder.createDirectory();

    // Links each LV2 bundle into the private .lv2 under its own folder name, replacing an existing
    // link; two given bundles with the same folder name leave only the later one linked.
    for (const auto& bundle : bundles)
        if (bundle.hasFileExtension ("lv2"))
            bundle.createSymbolicLink (lv2Folder.getChildFile (bundle.getFileName()), true);

    // Each format only when asked for: JUCE's LV2 host reads every bundle on the system's LV2
    // path when it starts, which takes a while where many plug-ins are installed.
    if (std::any_of (bundles.begin(), bundles.end(), [] (const auto& b) { return b.hasFileExtension ("vst3"); }))
        formats.addFormat (new juce::VST3PluginFormat());

    if (std::any_of (bundles.begin(), bundles.end(), [] (const auto& b) { return b.hasFileExtension ("lv2"); }))
    {
        // The scope ends at the closing brace, just after the LV2 format is created, so the rest
        // of the process sees the user's HOME again.
        const ScopedEnvironmentVariable scopedHome ("HOME", home.getFullPathName());
        formats.addFormat (new juce::LV2PluginFormat());
    }
}

BundleHost::~BundleHost()
{
    // Removes the private home with the .lv2 folder and links the constructor made in it.
    privateHome.getFile().deleteRecursively();
}

juce::String BundleHost::lv2UriOf (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    // Only the first declaration counts; its URI is the last bracketed name before it, so text
    // ending "<X> a lv2:Plugin" gives X, and no declaration or no bracket pair gives an empty
    // string.
    const auto declaration = manifest.indexOf ("a lv2:Plugin");

    if (declaration < 0)
        return {};

    const auto before = manifest.substring (0, declaration);
    const auto start = before.lastIndexOfChar ('<');
    const auto end = before.lastIndexOfChar ('>');

    return start >= 0 && end > start ? before.substring (start + 1, end) : juce::String();
}

std::unique_ptr<juce::PluginDescription> BundleHost::describe (const juce::File& bundle, juce::String& error)
{
    const auto isLv2 = bundle.hasFileExtension ("lv2");
    // Anything not ending in .lv2 looks up VST3, and the check below rejects a file that is
    // neither; a format that was never added gives the same error.
    auto* format = formatNamed (formats, isLv2 ? "LV2" : "VST3");

    if (format == nullptr || ! (isLv2 || bundle.hasFileExtension ("vst3")))
    {
        error = "not a .vst3 or .lv2 bundle";
        return {};
    }

    const auto identifier = isLv2 ? lv2UriOf (bundle) : bundle.getFullPathName();
    juce::OwnedArray<juce::PluginDescription> types;

    // An empty URI skips the lookup, so that bundle ends in "no LV2 plug-in found".
    if (identifier.isNotEmpty())
        format->findAllTypesForFile (types, identifier);

    // JUCE's VST3 host takes a bundle's folder on Linux and macOS, but the module inside it on
    // Windows.
    if (types.isEmpty() && ! isLv2)
        format->findAllTypesForFile (types, bundle.getChildFile ("Contents/x86_64-win")
                                                  .getChildFile (bundle.getFileName()).getFullPathName());

    if (types.isEmpty())
    {
        error = isLv2 ? "no LV2 plug-in found in the bundle" : "no plug-in found in the bundle";
        return {};
    }

    // Keeps the first type only, copied out because the array owns its descriptions and deletes
    // them on return.
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> BundleHost::load (const juce::File& bundle, double sampleRate, int blockSize,
                                                             juce::String& error)
{
    const auto description = describe (bundle, error);

    if (description == nullptr)
        return {};

    auto instance = formats.createPluginInstance (*description, sampleRate, blockSize, error);

    // Fills in a reason when creation fails without one, so every empty result of load comes with
    // text in error.
    if (instance == nullptr && error.isEmpty())
        error = "the host could not create it";

    return instance;
}
}
