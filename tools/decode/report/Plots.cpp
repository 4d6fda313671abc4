// SPDX-License-Identifier: GPL-3.0-or-later
#include "Plots.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>

namespace decode::plots
{
    namespace
    {
        // Every time plot's frame, in SVG user units; the page scales them all alike.
        constexpr double width = 720.0, plotLeft = 44.0, plotRight = 712.0, plotTop = 6.0, axisHeight = 16.0;

        // Every coordinate and grid label goes through this, always with one decimal place, so 44
        // is written as "44.0".
        juce::String num (double value)
        {
            return juce::String (value, 1);
        }

        // The anchor and content are put into the SVG text element as given.
        juce::String text (double x, double y, const juce::String& anchor, const juce::String& content)
        {
            return "<text x=\"" + num (x) + "\" y=\"" + num (y) + "\" text-anchor=\"" + anchor + "\">" + content
                   + "</text>";
        }

        /** A time plot: the vertical range it shows, its height and its grid lines. */
        struct Frame
        {
            // Values from bottom to top fill the plot's height from its lower edge to plotTop.
            // height is the whole SVG, including the time axis strip below the plot. grid lists
            // the values that get a line and a label, and unit is appended to each label.
            double bottom, top, height;
            std::vector<double> grid;
            juce::String unit;

            // The lowest axisHeight units are kept for the time ticks and labels.
            double plotBottom() const { return height - axisHeight; }

            double yOf (double value) const
            {
                // Out-of-range values sit on the nearest edge. For example, a -80 LUFS point on a
                // -60 to 0 frame is drawn on the bottom line.
                const auto clamped = juce::jlimit (bottom, top, value);
                // Linear map with bottom at plotBottom() and top at plotTop. On the loudness frame
                // (-60 to 0, height 76), plotBottom is 60, so -23 gives 60 - 37/60 * 54 = 26.7.
                return plotBottom() - (clamped - bottom) / (top - bottom) * (plotBottom() - plotTop);
            }
        };

        /** The step between time labels that gives at most seven of them. */
        double tickStep (double seconds)
        {
            // The smallest listed step wins. For example, with 100 s, a step of 10 gives 10
            // labels, but 15 gives 6.67 (at most seven), so the ticks fall at 0, 15, … 90.
            for (const auto step :
                 { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0 })
                if (seconds / step <= 7.0)
                    return step;

            // Past the list, the step is a whole number of hours. For example, 60000 s gives
            // ceil(2.38) = 3 hours, so the step is 10800 s.
            return 3600.0 * std::ceil (seconds / 3600.0 / 7.0);
        }

        juce::String timeLabel (const TakeSummary& summary, double seconds)
        {
            // Where the take has a timecode, the axis reads in it; otherwise it shows elapsed
            // time.
            if (summary.getMetadata().hasTimecode())
                return summary.getMetadata().timecodeAt (seconds);

            // Rounded to whole seconds and shown as h:mm:ss from an hour on, else m:ss. For
            // example, 3725 s gives "1:02:05" and 75 s gives "1:15".
            const auto whole = (int64_t) std::llround (seconds);
            return whole >= 3600 ? juce::String::formatted ("%d:%02d:%02d", (int) (whole / 3600),
                                                            (int) (whole / 60 % 60), (int) (whole % 60))
                                 : juce::String::formatted ("%d:%02d", (int) (whole / 60), (int) (whole % 60));
        }

        /** The plot around what `draw` adds: quiet stretches greyed, the grid, the time axis. `xOf`
            places a point's index. */
        juce::String plot (const TakeSummary& summary, const Frame& frame, const juce::String& label,
                           const std::function<juce::String (const std::function<double (double)>&)>& draw)
        {
            // The points are the series the draw callback plots, indexed from the take's start.
            const auto& points = summary.getPoints();
            // The 1 ms floor keeps an empty take from dividing by zero in xOfTime and in the tick
            // placement.
            const auto seconds = std::max (1.0e-3, (double) summary.getFrames() / summary.getSampleRate());
            const auto perPoint = summary.secondsPerPoint();
            // t is clamped to the take, so a last point that reaches past the final frame still
            // ends at plotRight.
            const auto xOfTime = [&] (double t)
            { return plotLeft + (plotRight - plotLeft) * juce::jlimit (0.0, 1.0, t / seconds); };
            // An index maps to its point's start time, so index + 1 gives where that point ends.
            const auto xOfPoint = [&] (double index) { return xOfTime (index * perPoint); };

            juce::String svg;
            // The width is the same for every plot and only the height varies, so the page can
            // scale them all alike.
            svg << "<svg class=\"plot\" viewBox=\"0 0 " << num (width) << " " << num (frame.height)
                << "\" role=\"img\" aria-label=\"" << label << "\">";
            // Background of the plotting area; everything after it is painted on top in document
            // order.
            svg << "<rect class=\"area\" x=\"" << num (plotLeft) << "\" y=\"" << num (plotTop) << "\" width=\""
                << num (plotRight - plotLeft) << "\" height=\"" << num (frame.plotBottom() - plotTop) << "\"/>";

            // Quiet stretches, merged into runs.
            for (size_t i = 0; i < points.size();)
            {
                // Non-quiet points just advance; only runs of quiet points draw anything.
                if (! points[i].isQuiet())
                {
                    ++i;
                    continue;
                }

                // end is exclusive. It is scanned forward so that a run of consecutive quiet
                // points becomes one rectangle instead of one per point.
                auto end = i;

                while (end < points.size() && points[end].isQuiet())
                    ++end;

                // The rectangle spans from the run's first point to the end of its last. It is
                // drawn before the grid and the series, so both show over it.
                svg << "<rect class=\"quiet\" x=\"" << num (xOfPoint ((double) i)) << "\" y=\"" << num (plotTop)
                    << "\" width=\"" << num (xOfPoint ((double) end) - xOfPoint ((double) i)) << "\" height=\""
                    << num (frame.plotBottom() - plotTop) << "\"/>";
                // Scanning resumes after the run; end is already past it.
                i = end;
            }

            // Each grid value gets a full-width line and a right-aligned label 4 units left of the
            // plot.
            for (const auto value : frame.grid)
            {
                // The label is set 3.5 units below the line's y so that its text sits roughly
                // centred on the line.
                const auto y = frame.yOf (value);
                // Positive values get a "+" and are rounded to whole numbers: 10 with " dB" reads
                // "+10 dB", while 0 reads "0".
                svg << "<line class=\"grid\" x1=\"" << num (plotLeft) << "\" y1=\"" << num (y) << "\" x2=\""
                    << num (plotRight) << "\" y2=\"" << num (y) << "\"/>"
                    << text (plotLeft - 4.0, y + 3.5, "end",
                             (value > 0.0 ? "+" : "") + juce::String (value, 0) + frame.unit);
            }

            // The series goes in after the grid, so it is drawn over the grid lines.
            svg << draw (xOfPoint);

            // At most seven ticks follow the first one at zero.
            const auto step = tickStep (seconds);

            // The 1e-9 tolerance keeps a tick that lands exactly on the end from being lost to
            // rounding in the repeated additions.
            for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
            {
                // Each tick marks a time, placed by the same clamped map as the points.
                const auto x = xOfTime (t);
                // The first label starts at the left edge. A label within 40 units of the right
                // end is right-aligned so that it stays inside the frame. The rest are centred.
                // For example, 100 s at t = 90 is 66.8 units from the end, so it is centred.
                const auto anchor = t == 0.0                                                  ? "start"
                                    : (seconds - t) * (plotRight - plotLeft) / seconds < 40.0 ? "end"
                                                                                              : "middle";
                // The tick runs 3 units down into the axis strip, with its label's baseline 2
                // units above the SVG's bottom.
                svg << "<line class=\"tick\" x1=\"" << num (x) << "\" y1=\"" << num (frame.plotBottom()) << "\" x2=\""
                    << num (x) << "\" y2=\"" << num (frame.plotBottom() + 3.0) << "\"/>"
                    << text (x, frame.height - 2.0, anchor, timeLabel (summary, t));
            }

            return svg + "</svg>";
        }

        /** A line through the points that have a value, broken where they have none. */
        juce::String line (const std::vector<TakeSummary::Point>& points, const std::function<double (double)>& xOf,
                           const Frame& frame,
                           const std::function<std::optional<double> (const TakeSummary::Point&)>& valueOf,
                           const juce::String& cssClass)
        {
            // The path is assembled as one string of SVG path commands.
            juce::String path;
            // drawing says whether the previous point had a value, and so whether this one joins
            // it.
            bool drawing = false;

            // Each point becomes a horizontal step across its own span, so the result is a
            // staircase, not a line between centres.
            for (size_t i = 0; i < points.size(); ++i)
            {
                const auto value = valueOf (points[i]);

                // A point without a value breaks the line; the next valued point starts a new
                // subpath with "M".
                if (! value.has_value())
                {
                    drawing = false;
                    continue;
                }

                const auto y = num (frame.yOf (*value));
                // "L" joins vertically from the previous step's end; "H" draws across to the
                // point's end.
                path << (drawing ? "L" : "M") << num (xOf ((double) i)) << " " << y << "H"
                     << num (xOf ((double) i + 1.0));
                drawing = true;
            }

            // If no point has a value, an empty string is returned, so that no empty path element
            // is written.
            return path.isEmpty() ? juce::String() : "<path class=\"" + cssClass + "\" d=\"" + path + "\"/>";
        }
    } // namespace

    juce::String waveform (const TakeSummary& summary)
    {
        // Two lanes of full scale each: L above, R below, on one frame from -3 to +1.
        const Frame frame{ -3.0, 1.0, 116.0, {}, {} };

        // plot supplies xOf, so the lanes share the time axis with the other plots.
        return plot (summary, frame, "L and R waveform overview",
                     [&] (const auto& xOf)
                     {
                         const auto& points = summary.getPoints();
                         juce::String svg;

                         for (const auto channel : { 0, 1 })
                         {
                             // With samples in -1 to +1, L fills -1 to +1 around 0 and R fills -3
                             // to -1 around -2, which is exactly the frame. Samples beyond full
                             // scale are clamped into their lane's edge.
                             const auto centre = channel == 0 ? 0.0 : -2.0;
                             // One closed shape per channel: the top edge runs left to right, and
                             // the bottom edge runs back.
                             juce::String upper, lower;

                             for (size_t i = 0; i < points.size(); ++i)
                             {
                                 const auto& p = points[i];
                                 const auto high = (double) (channel == 0 ? p.maxLeft : p.maxRight),
                                            low = (double) (channel == 0 ? p.minLeft : p.minRight);
                                 const auto x0 = num (xOf ((double) i)), x1 = num (xOf ((double) i + 1.0));
                                 // The maxima are traced forward as steps over each point's span,
                                 // so every point, quiet ones included, adds to the band.
                                 upper << (i == 0 ? "M" : "L") << x0 << " " << num (frame.yOf (centre + high)) << "L"
                                       << x1 << " " << num (frame.yOf (centre + high));
                                 // The minima are prepended, so the lower edge reads right to left
                                 // and follows on from the end of upper.
                                 lower = "L" + x1 + " " + num (frame.yOf (centre + low)) + "L" + x0 + " "
                                         + num (frame.yOf (centre + low)) + lower;
                             }

                             // Each lane gets its centre line and its L or R label in place of
                             // numeric grid labels.
                             const auto y = num (frame.yOf (centre));
                             svg << "<line class=\"grid\" x1=\"" << num (plotLeft) << "\" y1=\"" << y << "\" x2=\""
                                 << num (plotRight) << "\" y2=\"" << y << "\"/>"
                                 << text (plotLeft - 4.0, frame.yOf (centre) + 3.5, "end", channel == 0 ? "L" : "R");

                             // A take with no points leaves upper empty, and no path is written.
                             if (upper.isNotEmpty())
                                 svg << "<path class=\"wave\" d=\"" << upper << lower << "Z\"/>";
                         }

                         return svg;
                     });
    }

    juce::String correlation (const TakeSummary& summary)
    {
        // The grid marks full anti-phase, zero and full correlation.
        const Frame frame{ -1.0, 1.0, 76.0, { -1.0, 0.0, 1.0 }, {} };

        return plot (summary, frame, "correlation of L and R over time",
                     [&] (const auto& xOf)
                     {
                         const auto& points = summary.getPoints();
                         juce::String negative;

                         // Each negative point gets a bar from the zero line down to its value.
                         // yOf grows downward, so the height is positive. Quiet points have no
                         // correlation and get no bar.
                         for (size_t i = 0; i < points.size(); ++i)
                             if (const auto c = points[i].correlation(); c.has_value() && *c < 0.0)
                                 negative << "<rect class=\"negative\" x=\"" << num (xOf ((double) i)) << "\" y=\""
                                          << num (frame.yOf (0.0)) << "\" width=\""
                                          << num (xOf ((double) i + 1.0) - xOf ((double) i)) << "\" height=\""
                                          << num (frame.yOf (*c) - frame.yOf (0.0)) << "\"/>";

                         // The bars come first, so the correlation line is drawn over them.
                         return negative
                                + line (
                                    points, xOf, frame, [] (const auto& p) { return p.correlation(); }, "series");
                     });
    }

    juce::String sideMinusMid (const TakeSummary& summary)
    {
        // Values beyond -30 or +10 dB are clamped to the frame's edge by yOf.
        const Frame frame{ -30.0, 10.0, 76.0, { -30.0, -20.0, -10.0, 0.0, 10.0 }, " dB" };

        return plot (summary, frame, "Side against Mid over time",
                     [&] (const auto& xOf)
                     {
                         return line (
                             summary.getPoints(), xOf, frame, [] (const auto& p) { return p.sideMinusMid(); },
                             "series");
                     });
    }

    juce::String shortTermLoudness (const TakeSummary& summary)
    {
        // -23 sits among the grid values, so that level gets its own labelled line.
        const Frame frame{ -60.0, 0.0, 76.0, { -60.0, -40.0, -23.0, 0.0 }, {} };

        return plot (summary, frame, "short-term loudness over time",
                     [&] (const auto& xOf)
                     {
                         return line (
                             summary.getPoints(), xOf, frame,
                             [] (const auto& p) -> std::optional<double>
                             {
                                 // A point with no finite short-term value (none yet, or silence)
                                 // breaks the line instead of dropping it to the floor.
                                 if (! std::isfinite (p.maxShortTerm))
                                     return std::nullopt;

                                 return p.maxShortTerm;
                             },
                             "series");
                     });
    }

    juce::MemoryBlock goniometerPng (const TakeSummary& summary)
    {
        // The picture is the same square size as the density grid, one pixel per cell.
        constexpr auto size = TakeSummary::goniometerSize;
        const auto& density = summary.getGoniometerDensity();

        // The image is drawn white first, then the grid; the density pixels are set over it
        // afterwards.
        juce::Image image (juce::Image::RGB, size, size, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);

            // Rings every 20 dB, the M and S axes and the L and R diagonals.
            const auto centre = (float) size * 0.5f;
            g.setColour (juce::Colour (0xffd0d4da));

            for (const auto decibels : { 0.0, -20.0, -40.0 })
            {
                // This uses the same distance rule as the density itself: 0 dB lands just inside
                // the edge, and the radius shrinks linearly to zero at goniometerFloorDecibels.
                const auto radius = (centre - 0.5f) * (float) (1.0 - decibels / TakeSummary::goniometerFloorDecibels);
                g.drawEllipse (centre - radius, centre - radius, radius * 2.0f, radius * 2.0f, 1.0f);
            }

            // The vertical line is the M axis and the horizontal one is the S axis. The two
            // thinner diagonals that follow are the L and R directions.
            g.drawLine (centre, 0.0f, centre, (float) size);
            g.drawLine (0.0f, centre, (float) size, centre);
            g.drawLine (0.0f, 0.0f, (float) size, (float) size, 0.5f);
            g.drawLine ((float) size, 0.0f, 0.0f, (float) size, 0.5f);
        }

        // Pixel colours run from light for rare cells to dark for the densest ones.
        const juce::Colour light (0xff9cc3ef), dark (0xff0b1d3a);

        // The density is filled in only by TakeSummary::finish(). The size check skips this loop
        // when it holds fewer than size*size values, which leaves the picture with only its grid.
        for (int y = 0; y < size && (size_t) (size * size) <= density.size(); ++y)
            for (int x = 0; x < size; ++x)
                if (const auto amount = density[(size_t) (y * size + x)]; amount > 0)
                    image.setPixelAt (x, y, light.interpolatedWith (dark, (float) amount / 255.0f));

        juce::MemoryOutputStream png;
        // The returned block holds the PNG file's bytes and can be written or embedded as is.
        juce::PNGImageFormat().writeImageToStream (image, png);
        return png.getMemoryBlock();
    }
} // namespace decode::plots
