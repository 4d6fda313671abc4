// SPDX-License-Identifier: GPL-3.0-or-later
// What several test programs need: the build's own plug-in bundles, a home of their own, the
// message loop, the heap's size, a processor's saved members, a program run from outside, and
// pictures of the editor: taken off the screen, compared and measured.
#pragma once

#include "hosting/BundleHost.h"
#include "processor/PluginProcessor.h"

#include "TestPlatform.h"
#include "platform/EnvironmentVariable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tervane::testing
{
    //==============================================================================
    /** Lets JUCE deliver what is queued: asynchronous notifications, repaints, timers. */
    inline void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    //==============================================================================
    /** The bits of a float or a double, to compare samples and gains exactly (NaNs included). */
    inline uint32_t bitsOf (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    inline uint64_t bitsOf (double value)
    {
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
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

   #if defined (TERVANE_VST3_BINARY)
    /** The formats this build makes: the VST3 everywhere, the LV2 where there is one. */
    inline std::vector<Format> builtFormats()
    {
       #if defined (TERVANE_LV2_BINARY)
        return { Format::vst3, Format::lv2 };
       #else
        return { Format::vst3 };
       #endif
    }

    /** The build's own bundles: whatever other copies of ours are installed where hosts look,
        these are the ones the tests load. */
    inline juce::File builtBundle (Format format)
    {
       #if defined (TERVANE_LV2_BINARY)
        if (format == Format::lv2)
            return bundleAround (juce::File (TERVANE_LV2_BINARY));
       #endif

        jassert (format == Format::vst3);
        return bundleAround (juce::File (TERVANE_VST3_BINARY));
    }

    /** One host for the program, as a DAW scans once at start-up: each LV2 host reloads LV2's
        whole world. */
    inline BundleHost& builtBundleHost()
    {
        static BundleHost host = []
        {
            juce::Array<juce::File> bundles;

            for (const auto format : builtFormats())
                bundles.add (builtBundle (format));

            return BundleHost (bundles);
        }();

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

            platform::setEnvironmentVariable ("HOME", folder.getFullPathName().toRawUTF8());
        }

        ~TemporaryHome()
        {
            platform::setEnvironmentVariable ("HOME", previous.toRawUTF8());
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
    /** What the screen shows of a window and the windows inside it, such as a hosted plug-in's
        own view, taken with the X display's own tools; an invalid image if it cannot be taken
        (where the tests cannot use those tools, see canUseDisplayTools). */
    inline juce::Image grabWindow (juce::Component& window, const juce::File& folder)
    {
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return {};

        const auto file = folder.getChildFile ("window.png");
        const auto code = runDisplayTool ("/usr/bin/import", { "-window", xWindowOf (peer->getNativeHandle()), displayToolPathOf (file) }, folder);
        auto image = code == 0 ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
        file.deleteFile();
        return image;
    }

    /** Puts the pointer in the screen's far corner, away from every window a test opens. */
    inline void parkPointer (const juce::File& folder)
    {
        runDisplayTool ("/usr/bin/xdotool", { "mousemove", "4000", "4000" }, folder);
    }

    /** The pixels of two pictures of one size that differ by more than a rounding step in any
        colour; -1 if their sizes differ. */
    inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 2)
    {
        if (a.getBounds() != b.getBounds())
            return -1;

        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                    || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                    ++count;
            }
        }

        return count;
    }

    /** How sharp the edges in an area of a picture are: the mean absolute Laplacian of its
        brightness (0 to 255), which blurring lowers and finer detail raises. */
    inline double edgeSharpness (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto brightness = [&image] (int x, int y)
        {
            const auto c = image.getPixelAt (x, y);
            return 0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue();
        };

        area = area.getIntersection (image.getBounds().reduced (1));
        double sum = 0.0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += std::abs (4.0 * brightness (x, y) - brightness (x - 1, y) - brightness (x + 1, y)
                                 - brightness (x, y - 1) - brightness (x, y + 1));

        return area.isEmpty() ? 0.0 : sum / (double) (area.getWidth() * area.getHeight());
    }

    /** A picture enlarged by a factor with bilinear filtering, as a screen shows 1x artwork. */
    inline juce::Image enlarged (const juce::Image& image, float factor)
    {
        juce::Image result (juce::Image::RGB, juce::roundToInt ((float) image.getWidth() * factor),
                            juce::roundToInt ((float) image.getHeight() * factor), true);
        juce::Graphics g (result);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale (factor));
        return result;
    }
}
