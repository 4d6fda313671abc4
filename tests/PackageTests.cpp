// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package, unpacked into a folder as if installed there: every file in its place, and
// the plug-ins and the decoder working from there.
#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    using namespace tervane::testing;

    // Checks the package tree rooted at the build's TERVANE_PACKAGE_ROOT: that each expected file
    // exists and both programs are executable, that the VST3 and LV2 bundles load through
    // tervane::BundleHost and decode, and that the packaged tervane-decode names the packaged VST3
    // as its plug-in and decodes a mid/side WAV to left and right. The helpers packageRoot and
    // installed turn package-relative paths into files under that root, so every check reads the
    // unpacked tree and not anything installed system-wide.
    juce::File packageRoot()
    {
        return juce::File (TERVANE_PACKAGE_ROOT);
    }

    juce::File installed (const juce::String& path)
    {
        return packageRoot().getChildFile (path);
    }
}

TEST (Package, putsEveryFileWhereLinuxLooksForIt)
{
    const char* const files[] = {
        "usr/lib/vst3/ORVATervane64bit.vst3/Contents/x86_64-linux/ORVATervane64bit.so",
        "usr/lib/lv2/ORVATervane64bit.lv2/manifest.ttl",
        "usr/lib/lv2/ORVATervane64bit.lv2/dsp.ttl",
        "usr/lib/lv2/ORVATervane64bit.lv2/libORVATervane64bit.so",
        "usr/bin/ORVATervane64bit",
        "usr/bin/tervane-decode",
        "usr/share/man/man1/tervane-decode.1.gz",
        "usr/share/applications/orva-tervane64bit.desktop",
        "usr/share/icons/hicolor/256x256/apps/orva-tervane64bit.png",
        "usr/share/doc/orva-tervane64bit/copyright",
        "usr/share/doc/orva-tervane64bit/changelog.gz",
        "usr/share/man/man1/ORVATervane64bit.1.gz",
    };

    // Each missing file is reported on its own, by path, and the loop goes on rather than stopping
    // at the first.
    for (const auto* path : files)
        EXPECT_TRUE (installed (path).existsAsFile()) << path;

    for (const auto* program : { "usr/bin/tervane-decode", "usr/bin/ORVATervane64bit" })
        EXPECT_EQ (::access (installed (program).getFullPathName().toRawUTF8(), X_OK), 0) << program;
}

TEST (Package, itsPluginsLoadAndDecodeFromWhereItPutThem)
{
    const auto vst3 = installed ("usr/lib/vst3/ORVATervane64bit.vst3");
    const auto lv2 = installed ("usr/lib/lv2/ORVATervane64bit.lv2");
    // The host is given both bundle folders; each bundle is then loaded at 48 kHz with 512-sample
    // blocks, and a failed load stops the test with the host's error text.
    tervane::BundleHost host ({ vst3, lv2 });

    for (const auto& bundle : { vst3, lv2 })
    {
        juce::String error;
        auto plugin = host.load (bundle, 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << bundle.getFullPathName() << ": " << error;
        EXPECT_EQ (plugin->getName(), "ORVA Tervane 64bit");
        EXPECT_TRUE (decodesAtNewLevels (*plugin)) << bundle.getFullPathName();
    }
}

TEST (Package, itsDecoderUsesItsOwnPlugin)
{
    const auto decoder = installed ("usr/bin/tervane-decode").getFullPathName();
    const auto work = juce::File::createTempFile ("package-decode");
    ASSERT_TRUE (work.createDirectory());

    // The version output names the plug-in the decoder found, which must be the VST3 inside the
    // package root and not one from elsewhere.
    const auto version = runProgram (decoder, { "--version" }, work);
    ASSERT_EQ (version.exitCode, 0) << version.err;
    EXPECT_TRUE (version.out.contains ("plug-in: " + installed ("usr/lib/vst3/ORVATervane64bit.vst3").getFullPathName()))
        << version.out;

    const auto input = work.getChildFile ("in.wav"), output = work.getChildFile ("out.wav");
    {
        // Channel 0 holds mid at 0.5 and channel 1 side at 0.25, for 4800 frames, a tenth of a
        // second at 48 kHz.
        juce::AudioBuffer<float> ms (2, 4800);
        juce::FloatVectorOperations::fill (ms.getWritePointer (0), 0.5f, ms.getNumSamples());
        juce::FloatVectorOperations::fill (ms.getWritePointer (1), 0.25f, ms.getNumSamples());
        // The writer lives only in this block, so its destruction finishes the 32-bit WAV file
        // before the decoder opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (input), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ms, 0, ms.getNumSamples());
    }

    const auto decode = runProgram (decoder, { "--quiet", input.getFullPathName(), output.getFullPathName() }, work);
    ASSERT_EQ (decode.exitCode, 0) << decode.err;

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (output), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> decoded (2, 100);
    // Reads 100 frames starting at frame 1000, well inside the 4800 written, into the start of the
    // buffer.
    reader->read (&decoded, 0, 100, 1000, true, true);
    // At the default levels left is 0.5 + 0.25 = 0.75 and right is 0.5 - 0.25 = 0.25, compared
    // exactly.
    EXPECT_EQ (decoded.getSample (0, 50), 0.75f);
    EXPECT_EQ (decoded.getSample (1, 50), 0.25f);

    // Only reached when every assertion passed, since a failed ASSERT returns from the test first.
    work.deleteRecursively();
}
