// SPDX-License-Identifier: GPL-3.0-or-later
// The decoder's HTML report as a recordist opens it: a day's batch with the takes that need a
// look, read in a real browser.
#include "RecorderFiles.h"

namespace
{
    using namespace tervane::testing;

    /** Mid and Side of a take: a Mid of changing tones and a Side at a level against it, and
        from `swapFrom` to `swapTo` seconds the two exchanged, which is what turning one channel
        of a left/right pair upside down does to its Mid and Side. */
    juce::AudioBuffer<float> take (double seconds, double sideDecibels, double swapFrom = -1.0, double swapTo = -1.0)
    {
        juce::AudioBuffer<float> ms (2, (int) (seconds * 48000.0));
        const auto sideGain = (float) std::pow (10.0, sideDecibels / 20.0);
        juce::Random random (3);

        for (int i = 0; i < ms.getNumSamples(); ++i)
        {
            const auto t = i / 48000.0;
            const auto envelope = 0.6f + 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.3 * t);
            const auto mid =
                0.2f * envelope
                * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 40.0 * std::floor (t)) * t);
            const auto side = 0.2f * sideGain * envelope * (random.nextFloat() - 0.5f);
            const auto swapped = t >= swapFrom && t < swapTo;
            ms.setSample (0, i, swapped ? side : mid);
            ms.setSample (1, i, swapped ? mid : side);
        }

        return ms;
    }
} // namespace

TEST_F (DecoderFixture, htmlReportReadsInABrowserWithEachTakeAndWhatNeedsALook)
{
    const auto day = folder.getChildFile ("day"), out = folder.getChildFile ("out");
    ASSERT_TRUE (day.createDirectory() && out.createDirectory());

    // A take as a recorder writes it, with its timecode and sound report, and one a dead battery
    // cut short.
    RecorderFile normal = broadcastWave (RecorderFile::Kind::wav, 24, false);
    normal.audio = take (8.0, -8.0);
    ASSERT_TRUE (
        day.getChildFile ("T01 normal.wav").replaceWithData (normal.build().getData(), normal.build().getSize()));

    RecorderFile damaged = broadcastWave (RecorderFile::Kind::wav, 24, false);
    damaged.audio = take (6.0, -8.0);
    damaged.after.clear();
    damaged.cutAt = (size_t) damaged.build().getSize() - 6000 * 6;
    ASSERT_TRUE (day.getChildFile ("T04 damaged.wav").replaceWithData (damaged.build().getData(), *damaged.cutAt));

    ASSERT_TRUE (writeAudio (day.getChildFile ("T02 wide.wav"), take (8.0, 6.0), 24));
    ASSERT_TRUE (writeAudio (day.getChildFile ("T03 polarity.wav"), take (10.0, -8.0, 4.0, 7.0), 24));
    ASSERT_TRUE (writeAudio (day.getChildFile ("T05 skipped.wav"), take (2.0, -8.0), 24));
    ASSERT_TRUE (writeAudio (day.getChildFile ("T06 <fish> & \"chips\" 'n'.wav"), take (3.0, -8.0), 24));
    ASSERT_TRUE (out.getChildFile ("T05 skipped.wav").replaceWithText ("decoded yesterday"));

    juce::StringArray arguments{ "--quiet",  "--jobs",          "2",         "--skip-existing",
                                 "--report", path ("day.html"), "--out-dir", out.getFullPathName() };
    const auto inputs = day.findChildFiles (juce::File::findFiles, false, "*.wav");
    juce::StringArray names;

    for (const auto& input : inputs)
        names.add (input.getFullPathName());

    names.sort (false);
    arguments.addArray (names);
    const auto run = runDecoder (arguments, folder);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // Whatever a file name holds stands in the page as text, never as markup.
    const auto html = folder.getChildFile ("day.html").loadFileAsString();
    EXPECT_FALSE (html.contains ("<fish>"));
    EXPECT_TRUE (html.contains ("&lt;fish&gt; &amp; &quot;chips&quot; &#39;n&#39;"));

    const auto browser =
        runProgram (TERVANE_CHECK_REPORT_PAGE, { path ("day.html"), TERVANE_REPORT_SCREENSHOT }, folder);
    ASSERT_EQ (browser.exitCode, 0) << browser.err;
    const auto page = juce::JSON::parse (browser.out);
    ASSERT_TRUE (page.isObject()) << browser.out;

    // Nothing but the file itself and its own inline images; no script; every image decodes.
    EXPECT_EQ (page["requestsOutside"].size(), 0) << browser.out;
    EXPECT_EQ (page["failedLoads"].size(), 0) << browser.out;
    EXPECT_EQ ((int) page["scripts"], 0);
    ASSERT_EQ (page["images"].size(), 5) << "a goniometer for each decoded take";

    for (int i = 0; i < page["images"].size(); ++i)
    {
        EXPECT_TRUE ((bool) page["images"][i]["complete"]);
        EXPECT_EQ ((int) page["images"][i]["width"], 192) << "image " << i << " is broken";
    }

    // A row and a section for every input, in the order given, each with what needs a look.
    const auto rows = page["rows"], sections = page["sections"];
    ASSERT_EQ (rows.size(), 6);
    ASSERT_EQ (sections.size(), 6);

    struct Expected
    {
        const char* flags;
        int plots;
    };

    const Expected expected[] = { { "", 4 },        { "", 4 },        { "out of phase", 4 },
                                  { "damaged", 4 }, { "skipped", 0 }, { "", 4 } };

    for (int i = 0; i < 6; ++i)
    {
        juce::StringArray flags;

        for (int f = 0; f < rows[i]["flags"].size(); ++f)
            flags.add (rows[i]["flags"][f].toString());

        EXPECT_EQ (rows[i]["input"].toString(), juce::File (names[i]).getFileName());
        EXPECT_EQ (sections[i]["heading"].toString(), juce::String (i + 1) + ". " + names[i]);
        EXPECT_EQ (flags.joinIntoString (", "), expected[i].flags) << names[i];
        EXPECT_EQ ((int) sections[i]["svgs"], expected[i].plots) << names[i];
    }

    // Where the polarity turned, in seconds into the take; the recorder's take on its clock.
    EXPECT_TRUE (sections[2]["warnings"][0].toString().startsWith ("negative correlation for 3.0 s from 4.0 s"))
        << browser.out;
    EXPECT_EQ (sections[0]["axis"][0].toString(), "10:00:00.000") << browser.out;

    EXPECT_FALSE ((bool) page["overflowsAtDesktopWidth"]);
    EXPECT_FALSE ((bool) page["summaryScrollsAtDesktopWidth"]) << "the table of every input fits a desktop window";
    EXPECT_FALSE ((bool) page["overflowsOnAPhone"]);
    EXPECT_TRUE ((bool) page["printKeepsTakesWhole"]);
}
