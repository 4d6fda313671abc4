// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the editor's artwork: the background with its printed scales and block diagram, the LEDs,
// the pattern lobes, the fader cap and the entry-box face, each at 1x (temp1.png) and at 2x for
// high-density screens (temp1@2x.png); and the application's icon. Every image is drawn at its own
// resolution from the same design: the 2x ones are not enlargements. The output is the same on
// every run.
//
// tervane-make-artwork OUTPUT_DIRECTORY

#include "editor/EditorGeometry.h"
#include "editor/FaderLaw.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    // Every typeface is read from this fixed directory. loadTypeface ends the program with status
    // 1 when a file is missing, so the DejaVu fonts must be installed here for the tool to run.
    const juce::File fontDirectory ("/usr/share/fonts/truetype/dejavu");

    // Light falls from the top left on every part of the panel.
    const juce::Colour panelTop (0xff34373c);
    // The panel's brushed gradient runs from panelTop at its first row to panelBottom at its last,
    // and the icon's tile uses the same pair.
    const juce::Colour panelBottom (0xff212327);
    // Major marks and labels use printColour, while minor ticks and captions use dimPrintColour.
    // The accent colours the logo ring and the icon's grid.
    const juce::Colour printColour (0xffd9dde3);
    const juce::Colour dimPrintColour (0xff9aa1ab);
    const juce::Colour accentColour (0xff58a6ff);

    //==============================================================================
    // The geometry the controls impose on the background, in editor coordinates.
    using namespace tervane::geometry;
    // These are taken from the editor's geometry, so the printed slots and scales move with the
    // controls whenever that geometry changes.
    constexpr int slotWidth = faderSlotWidth;
    constexpr int meterLeftX = leftMeterSlotX;
    constexpr int meterRightX = rightMeterSlotX;
    // Both meter slots and every LED row use the left meter's top and height, so the two meters
    // share one vertical extent.
    const int meterTop = leftMeterBounds.getY();
    const int meterHeight = leftMeterBounds.getHeight();

    // Where the cap's grip line lies when a fader stands at a step: the row of the cap image,
    // drawn at the thumb position (truncated) and moved by the image's offset.
    int gripLineY (int step)
    {
        // Call the thumb inset i and the travel t. Step 0 gives proportion 0 and a position of i +
        // t, the bottom of the travel, while step faderSteps gives i, the top. Higher steps
        // therefore give smaller rows, and drawFaderScale relies on this for its slot's top and
        // bottom.
        const auto proportion = (double) step / (double) faderSteps;
        const auto sliderPos = (float) ((double) faderThumbInset + (1.0 - proportion) * (double) faderThumbTravel);
        return (int) (sliderPos + (float) capImageOffsetY) + capGripLineRow;
    }

    // Adds the LED's offset within the meter and half its size, giving the row through its middle.
    // The scale's labels are centred on these rows.
    int ledCentreY (int led) { return meterTop + ledRowOffsets[(size_t) led] + ledSize / 2; }

    //==============================================================================
    juce::Typeface::Ptr loadTypeface (const juce::String& fileName)
    {
        juce::MemoryBlock data;

        // On a missing or unreadable file the program stops at once with status 1, so no image is
        // ever drawn in some other font.
        if (! fontDirectory.getChildFile (fileName).loadFileAsData (data))
        {
            std::fprintf (stderr, "tervane-make-artwork: cannot read %s\n",
                          fontDirectory.getChildFile (fileName).getFullPathName().toRawUTF8());
            std::exit (1);
        }

        // The typeface is built from the file's own bytes, so the lettering does not depend on the
        // fonts the system has registered.
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    // The three members are loaded when a Fonts is constructed, in declaration order. main
    // constructs one and shares it between both scales.
    struct Fonts
    {
        juce::Typeface::Ptr regular = loadTypeface ("DejaVuSans.ttf");
        juce::Typeface::Ptr bold = loadTypeface ("DejaVuSans-Bold.ttf");
        juce::Typeface::Ptr condensedBold = loadTypeface ("DejaVuSansCondensed-Bold.ttf");

        juce::Font make (const juce::Typeface::Ptr& face, float height, float kerning = 0.0f) const
        {
            return juce::Font (face).withHeight (height).withExtraKerningFactor (kerning);
        }
    };

    // Leaves the font and colour set on the context, so anything drawn next without its own colour
    // inherits them.
    void text (juce::Graphics& g, const juce::Font& font, juce::Colour colour, const juce::String& s,
               juce::Rectangle<float> area, juce::Justification justification)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (s, area, justification, false);
    }

    // Printed text with a faint dark edge below, as if screened onto the brushed metal.
    void printed (juce::Graphics& g, const juce::Font& font, juce::Colour colour, const juce::String& s,
                  juce::Rectangle<float> area, juce::Justification justification)
    {
        // The shadow copy goes first, one editor pixel lower in 55% black. The coloured text drawn
        // after it then covers all but its lower edge.
        text (g, font, juce::Colours::black.withAlpha (0.55f), s, area.translated (0.0f, 1.0f), justification);
        text (g, font, colour, s, area, justification);
    }

    //==============================================================================
    /** An image of the given size in editor pixels, scale times as many pixels across, and a
        context that draws on it in editor pixels. */
    struct Canvas
    {
        // The image starts cleared to transparent, so anything left undrawn stays see-through. At
        // scale 2 a 491 by 500 canvas holds 982 by 1000 pixels.
        Canvas (int width, int height, int scale)
            : image (juce::Image::ARGB, width * scale, height * scale, true),
              g (image)
        {
            // The scale is a transform on the context, so every drawing call works in editor
            // pixels and gets twice the detail at 2x. Direct pixel writes through BitmapData do
            // not pass through this transform.
            if (scale != 1)
                g.addTransform (juce::AffineTransform::scale ((float) scale));
        }

        // image is declared before g, and members are initialised in declaration order, so the
        // context is built on an image that already exists.
        juce::Image image;
        juce::Graphics g;
    };

    //==============================================================================
    void brushedPanel (juce::Image& image, juce::Rectangle<int> area, int scale)
    {
        // At a finer resolution the streaks keep their length and depth in editor pixels: each
        // pixel keeps less of the last one and adds less noise.
        const auto keep = std::pow (0.92f, 1.0f / (float) scale);
        // The streak follows s = keep·s + depth·noise, whose variance settles at depth²/(1 −
        // keep²) times the noise's. At scale 1, keep is 0.92 and depth 0.08. At scale 2, keep is
        // √0.92 ≈ 0.959, so two pixels decay as much as one did at 1x. Depth becomes
        // 0.08·√(0.08/0.1536) ≈ 0.058, which keeps the same variance.
        const auto depth = 0.08f * std::sqrt ((1.0f - keep * keep) / (1.0f - 0.92f * 0.92f));

        // The seed is fixed, and every pixel of the brushing is drawn from this one sequence.
        juce::Random random (0x7e7a0e64);
        // Pixels are written directly, bypassing the context's scale transform, so area is in
        // image pixels. This is why makeBackground passes its panel multiplied by the scale.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            // One shade per row, within ±0.025, gives the faint banding from row to row.
            const auto rowShade = (random.nextFloat() - 0.5f) * 0.05f;
            // Each row restarts its streak at zero, so rows are brushed independently and no
            // streak carries over from the end of the row above.
            auto streak = 0.0f;

            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // Horizontal brushing: noise smoothed along the row.
                streak = streak * keep + (random.nextFloat() - 0.5f) * depth;
                // t runs from 0 at the area's first row towards 1 at its last, so the vertical
                // gradient is worked out pixel by pixel.
                const auto t = (float) (y - area.getY()) / (float) area.getHeight();
                auto colour = panelTop.interpolatedWith (panelBottom, t);
                // The multiplier stays close to 1: the row shade and the streak lighten or darken
                // the gradient's colour by a few percent.
                colour = colour.withMultipliedBrightness (1.0f + rowShade + streak * 0.9f);
                pixels.setPixelColour (x, y, colour);
            }
        }
    }

    void recess (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill)
    {
        // A halo one pixel wider on every side, with its corner radius grown to match, rims the
        // recess in dark.
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (area.expanded (1.0f), corner + 1.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (area, corner);
        // Lit from above: a dark upper lip, a light lower one.
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        // Both lips are inset by the corner radius, so they stop where the rounded corners begin.
        g.drawLine (area.getX() + corner, area.getBottom() + 1.0f, area.getRight() - corner, area.getBottom() + 1.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawLine (area.getX() + corner, area.getY() + 0.5f, area.getRight() - corner, area.getY() + 0.5f, 1.0f);
    }

    void slot (juce::Graphics& g, int x, int width, int top, int bottom)
    {
        // The slot is drawn in three layers: a light rim moved one pixel down, a dark rim of the
        // same size over it, then the near-black slot. The dark rim covers the light one except
        // for its lowest pixel row, so only a light edge shows below the slot.
        const juce::Rectangle<float> area ((float) x, (float) top, (float) width, (float) (bottom - top));
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.fillRoundedRectangle (area.expanded (1.0f).translated (0.0f, 1.0f), 2.5f);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillRoundedRectangle (area.expanded (1.0f), 2.5f);
        g.setColour (juce::Colour (0xff050506));
        g.fillRoundedRectangle (area, 2.0f);
    }

    //==============================================================================
    void drawLogo (juce::Graphics& g, const Fonts& fonts)
    {
        // A small badge: two overlapping rings, the Mid and Side capsules seen from above.
        const juce::Point<float> centre (36.0f, 30.0f);
        // The ring's gradient runs from a lighter accent 12 pixels above the centre to a darker
        // one 12 pixels below, as if lit from above.
        juce::ColourGradient ring (accentColour.brighter (0.4f), centre.x, centre.y - 12.0f,
                                   accentColour.darker (0.6f), centre.x, centre.y + 12.0f, false);
        g.setGradientFill (ring);
        g.drawEllipse (centre.x - 11.0f, centre.y - 11.0f, 22.0f, 22.0f, 2.4f);
        g.setColour (printColour);
        g.fillEllipse (centre.x - 3.0f, centre.y - 3.0f, 6.0f, 6.0f);
        g.drawEllipse (centre.x - 6.5f, centre.y - 6.5f, 13.0f, 13.0f, 1.2f);

        printed (g, fonts.make (fonts.bold, 21.0f, 0.12f), printColour, "ORVA", { 54.0f, 13.0f, 110.0f, 22.0f },
                 juce::Justification::centredLeft);
        printed (g, fonts.make (fonts.regular, 12.5f, 0.04f), dimPrintColour, "Tervane 64bit  M/S Decoder",
                 { 55.0f, 34.0f, 200.0f, 15.0f }, juce::Justification::centredLeft);
    }

    void drawPatternWindow (juce::Graphics& g, const Fonts& fonts)
    {
        const auto area = patternWindow.toFloat();
        // The recess comes first; the glow and the grid then fill its inside, one pixel in.
        recess (g, area, 4.0f, juce::Colour (0xff0b1a33));

        // A radial gradient (the final true) centred 20 pixels above the capsules' point, reaching
        // its dark colour at the window's top-left corner.
        juce::ColourGradient glow (juce::Colour (0xff16305a), patternCentreX, patternCentreY - 20.0f,
                                   juce::Colour (0xff0a1730), area.getX(), area.getY(), true);
        g.setGradientFill (glow);
        g.fillRoundedRectangle (area.reduced (1.0f), 3.5f);

        g.saveState();
        // The grid's lines reach past the window, so this clip, two pixels inside it, trims them.
        // restoreState removes the clip again before the labels are drawn.
        g.reduceClipRegion (patternWindow.reduced (2));

        // Polar grid around the capsules' position.
        g.setColour (juce::Colour (0xff2c4f82).withAlpha (0.55f));

        // Rings at radii of 25, 50, 75 and 100 pixels around the capsules' point.
        for (const auto radius : { 25.0f, 50.0f, 75.0f, 100.0f })
            g.drawEllipse (patternCentreX - radius, patternCentreY - radius, radius * 2.0f, radius * 2.0f, 1.0f);

        // Six lines through the centre, at 0 to 150 degrees, cover every 30-degree direction both
        // ways. The horizontal and vertical ones are drawn heavier.
        for (int degrees = 0; degrees < 180; degrees += 30)
        {
            const auto angle = juce::degreesToRadians ((float) degrees);
            const auto dx = std::cos (angle) * 140.0f;
            const auto dy = std::sin (angle) * 140.0f;
            g.drawLine (patternCentreX - dx, patternCentreY - dy, patternCentreX + dx, patternCentreY + dy, degrees % 90 == 0 ? 1.0f : 0.6f);
        }

        g.restoreState();

        const auto small = fonts.make (fonts.bold, 9.0f, 0.1f);
        text (g, small, juce::Colour (0xff7fa6d8), "FRONT", { patternCentreX - 30.0f, area.getY() + 3.0f, 60.0f, 11.0f },
              juce::Justification::centred);
        text (g, small, juce::Colour (0xff7fa6d8), "L", { area.getX() + 4.0f, patternCentreY - 16.0f, 12.0f, 11.0f },
              juce::Justification::centredLeft);
        text (g, small, juce::Colour (0xff7fa6d8), "R", { area.getRight() - 14.0f, patternCentreY - 16.0f, 10.0f, 11.0f },
              juce::Justification::centredRight);

        g.setColour (juce::Colour (0xffb9d4f5));
        g.fillEllipse (patternCentreX - 2.0f, patternCentreY - 2.0f, 4.0f, 4.0f);
    }

    void drawFaderScale (juce::Graphics& g, const Fonts& fonts, int slotX, const juce::String& name)
    {
        // Because higher steps give smaller rows, step 2240 gives the slot's top and step 0 its
        // bottom, each extended by 6 pixels.
        const auto top = gripLineY (2240) - 6;
        const auto bottom = gripLineY (0) + 6;
        slot (g, slotX, slotWidth, top, bottom);

        // One label per mark, from step 0 upward. The labels 0, +6 and +12 belong to steps 1600,
        // 1920 and 2240.
        const char* marks[] = { "\xe2\x88\x92\xe2\x88\x9e", "\xe2\x88\x92" "40", "\xe2\x88\x92" "20", "\xe2\x88\x92" "10",
                                "\xe2\x88\x92" "5", "0", "+6", "+12" };
        const auto font = fonts.make (fonts.condensedBold, 10.0f);
        const auto centreX = (float) slotX + (float) slotWidth * 0.5f;

        // Mark i lies at step i × 320, so the eight marks span steps 0 to 2240. Marks 0, 5 and 7
        // (the lowest, 0 and +12) are the major ones.
        for (int i = 0; i < 8; ++i)
        {
            // The +0.5 here and the −0.5 in the rectangles put each one-pixel tick exactly on the
            // row gripLineY returns, instead of across two rows.
            const auto y = (float) gripLineY (i * 320) + 0.5f;
            const auto major = i == 0 || i == 5 || i == 7;
            g.setColour (major ? printColour : dimPrintColour);
            // Ticks sit on both sides of the slot, 8 to 14 pixels off centre. The label's box ends
            // 16 pixels left of centre.
            g.fillRect (juce::Rectangle<float> (centreX - 14.0f, y - 0.5f, 6.0f, 1.0f));
            g.fillRect (juce::Rectangle<float> (centreX + 8.0f, y - 0.5f, 6.0f, 1.0f));
            printed (g, font, major ? printColour : dimPrintColour, juce::String (juce::CharPointer_UTF8 (marks[i])),
                     { centreX - 40.0f, y - 6.0f, 24.0f, 12.0f }, juce::Justification::centredRight);
        }

        // Minor ticks halfway between the marks.
        g.setColour (dimPrintColour.withAlpha (0.6f));

        // Seven minor ticks at steps 160, 480, … 2080, each halfway between two marks, shorter and
        // nearer the slot.
        for (int i = 0; i < 7; ++i)
        {
            const auto y = (float) gripLineY (i * 320 + 160) + 0.5f;
            g.fillRect (juce::Rectangle<float> (centreX - 12.0f, y - 0.5f, 3.0f, 1.0f));
            g.fillRect (juce::Rectangle<float> (centreX + 9.0f, y - 0.5f, 3.0f, 1.0f));
        }

        printed (g, fonts.make (fonts.bold, 11.0f, 0.12f), printColour, name,
                 { centreX - 30.0f, 243.0f, 60.0f, 13.0f }, juce::Justification::centred);
    }

    void drawMeterScale (juce::Graphics& g, const Fonts& fonts)
    {
        // Each slot reaches two pixels past the meter at its top and bottom.
        for (const auto x : { meterLeftX, meterRightX })
            slot (g, x, meterSlotWidth, meterTop - 2, meterTop + meterHeight + 2);

        const auto font = fonts.make (fonts.condensedBold, 9.5f);
        // Midway between the left slot's right edge and the right slot's left edge, so the dB
        // labels stand between the two meters.
        const auto centreX = (float) (meterLeftX + meterSlotWidth + meterRightX) * 0.5f;

        // Nine labels, one every 6 dB from 0 down to −48.
        for (int dB = 0; dB >= -48; dB -= 6)
        {
            // LEDs are 3 dB apart, with index 0 at −48 dB. For example, −48 gives LED 0, −24 gives
            // LED 8 and 0 gives LED 16.
            const auto led = (dB + 48) / 3;
            const auto y = (float) ledCentreY (led) + 0.5f;
            // Only 0 is printed without the sign string. Every other label is that string followed
            // by the magnitude, so −18 prints the sign and then 18.
            const auto label = dB == 0 ? juce::String ("0") : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + juce::String (-dB);
            // The top two labels, 0 and −6, are printed in the warm colour.
            printed (g, font, dB >= -6 ? juce::Colour (0xffffd27a) : printColour, label,
                     { centreX - 9.0f, y - 6.0f, 18.0f, 12.0f }, juce::Justification::centred);
        }

        const auto labelFont = fonts.make (fonts.bold, 11.0f, 0.12f);
        printed (g, labelFont, printColour, "OUT", { centreX - 30.0f, 34.0f, 60.0f, 13.0f }, juce::Justification::centred);
        printed (g, labelFont, printColour, "L", { (float) meterLeftX - 4.0f, 232.0f, 20.0f, 13.0f }, juce::Justification::centred);
        printed (g, labelFont, printColour, "R", { (float) meterRightX - 4.0f, 232.0f, 20.0f, 13.0f }, juce::Justification::centred);
        printed (g, fonts.make (fonts.regular, 8.0f), dimPrintColour, "dBFS", { centreX - 15.0f, 243.0f, 30.0f, 11.0f },
                 juce::Justification::centred);
    }

    //==============================================================================
    void arrow (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
    {
        // Fills in the current colour, so callers set the colour before calling.
        juce::Path p;
        p.addArrow ({ from, to }, 1.2f, 6.0f, 6.0f);
        g.fillPath (p);
    }

    // The first point starts the path and each later point extends it. An empty list strokes
    // nothing.
    void line (juce::Graphics& g, std::initializer_list<juce::Point<float>> points)
    {
        juce::Path p;
        auto first = true;

        for (const auto& point : points)
        {
            if (first)
                p.startNewSubPath (point);
            else
                p.lineTo (point);

            first = false;
        }

        // Same width as the arrow shafts, so lines and arrows join evenly.
        g.strokePath (p, juce::PathStrokeType (1.2f));
    }

    void block (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<float> area, const juce::String& title,
                const juce::String& caption)
    {
        g.setColour (juce::Colour (0xff17191c));
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (dimPrintColour);
        g.drawRoundedRectangle (area, 3.0f, 1.0f);
        // The title takes the upper 55% of the block, nudged two pixels down. The caption, when
        // there is one, takes the lower half, nudged two pixels up.
        text (g, fonts.make (fonts.bold, 10.0f, 0.08f), printColour, title, area.withHeight (area.getHeight() * 0.55f).translated (0.0f, 2.0f),
              juce::Justification::centred);

        // The INV block passes an empty caption, so only its title is drawn.
        if (caption.isNotEmpty())
            text (g, fonts.make (fonts.regular, 8.5f), dimPrintColour, caption,
                  area.withTrimmedTop (area.getHeight() * 0.5f).translated (0.0f, -2.0f), juce::Justification::centred);
    }

    // A filled circle of radius 9 with a plus sign 10 pixels across. The arrows into it stop 9
    // pixels short of its centre, on its rim.
    void sumNode (juce::Graphics& g, juce::Point<float> centre)
    {
        g.setColour (juce::Colour (0xff17191c));
        g.fillEllipse (centre.x - 9.0f, centre.y - 9.0f, 18.0f, 18.0f);
        g.setColour (printColour);
        g.drawEllipse (centre.x - 9.0f, centre.y - 9.0f, 18.0f, 18.0f, 1.2f);
        g.drawLine (centre.x - 5.0f, centre.y, centre.x + 5.0f, centre.y, 1.4f);
        g.drawLine (centre.x, centre.y - 5.0f, centre.x, centre.y + 5.0f, 1.4f);
    }

    void drawBlockDiagram (juce::Graphics& g, const Fonts& fonts)
    {
        const auto frame = blockDiagramFrame.toFloat();
        recess (g, frame, 5.0f, juce::Colour (0xff1d1f23));

        const auto label = fonts.make (fonts.bold, 10.0f, 0.1f);
        const auto small = fonts.make (fonts.regular, 9.0f);
        const auto range = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e to +12 dB"));

        // The rows of the two signal paths and the column of the two sums, in editor coordinates.
        constexpr float midY = 310.0f;
        constexpr float sideY = 386.0f;
        constexpr float sumX = 352.0f;

        text (g, label, dimPrintColour, "MS INPUT", { 24.0f, 268.0f, 90.0f, 13.0f }, juce::Justification::centredLeft);
        text (g, label, dimPrintColour, "STEREO OUTPUT", { 346.0f, 268.0f, 104.0f, 13.0f }, juce::Justification::centredRight);

        text (g, label, printColour, "MID", { 26.0f, midY - 7.0f, 40.0f, 14.0f }, juce::Justification::centredLeft);
        text (g, label, printColour, "SIDE", { 26.0f, sideY - 7.0f, 40.0f, 14.0f }, juce::Justification::centredLeft);

        g.setColour (printColour);
        arrow (g, { 58.0f, midY }, { 96.0f, midY });
        arrow (g, { 58.0f, sideY }, { 96.0f, sideY });

        block (g, fonts, { 96.0f, midY - 17.0f, 104.0f, 34.0f }, "MID LEVEL", range);
        block (g, fonts, { 96.0f, sideY - 17.0f, 104.0f, 34.0f }, "SIDE LEVEL", range);

        // block leaves the caption's dim colour set, so the wiring needs printColour set again.
        g.setColour (printColour);

        // Mid feeds both sums.
        line (g, { { 200.0f, midY }, { 230.0f, midY } });
        arrow (g, { 230.0f, midY }, { sumX - 9.0f, midY });
        // A dot marks where the Mid line branches at x 230: 226.5 + 3.5 puts its centre on the
        // branch.
        g.fillEllipse (226.5f, midY - 3.5f, 7.0f, 7.0f);
        // The branch runs down to y 352 and across to the sum column. The arrow below then enters
        // the lower sum from above, at sideY − 9 = 377.
        line (g, { { 230.0f, midY }, { 230.0f, 352.0f }, { sumX, 352.0f } });
        arrow (g, { sumX, 352.0f }, { sumX, sideY - 9.0f });

        // Side feeds the left sum directly and the right one inverted.
        line (g, { { 200.0f, sideY }, { 250.0f, sideY } });
        g.fillEllipse (246.5f, sideY - 3.5f, 7.0f, 7.0f);
        // Side branches at x 250, rises to y 334 and enters the upper sum from below at midY + 9 =
        // 319. The upper sum therefore adds M and S for Lch, and through INV the lower one
        // subtracts S for Rch.
        line (g, { { 250.0f, sideY }, { 250.0f, 334.0f }, { sumX, 334.0f } });
        arrow (g, { sumX, 334.0f }, { sumX, midY + 9.0f });
        arrow (g, { 250.0f, sideY }, { 276.0f, sideY });
        block (g, fonts, { 276.0f, sideY - 11.0f, 40.0f, 22.0f }, "INV", {});
        g.setColour (printColour);
        arrow (g, { 316.0f, sideY }, { sumX - 9.0f, sideY });

        sumNode (g, { sumX, midY });
        sumNode (g, { sumX, sideY });

        g.setColour (printColour);
        // Each output leaves its sum at the right rim and ends at x 404, just before the channel
        // labels.
        arrow (g, { sumX + 9.0f, midY }, { 404.0f, midY });
        arrow (g, { sumX + 9.0f, sideY }, { 404.0f, sideY });
        text (g, label, printColour, "Lch", { 408.0f, midY - 7.0f, 40.0f, 14.0f }, juce::Justification::centredLeft);
        text (g, label, printColour, "Rch", { 408.0f, sideY - 7.0f, 40.0f, 14.0f }, juce::Justification::centredLeft);

        text (g, small, dimPrintColour, "L = M + S", { 362.0f, midY - 26.0f, 84.0f, 12.0f }, juce::Justification::centredRight);
        text (g, small, dimPrintColour, juce::String (juce::CharPointer_UTF8 ("R = M \xe2\x88\x92 S")),
              { 362.0f, sideY + 14.0f, 84.0f, 12.0f }, juce::Justification::centredRight);

        printed (g, fonts.make (fonts.bold, 11.0f, 0.18f), printColour, "BLOCK DIAGRAM", { 24.0f, 440.0f, 160.0f, 14.0f },
                 juce::Justification::centredLeft);
    }

    juce::Image makeBackground (const Fonts& fonts, int scale)
    {
        // The canvas is 491 by 500 editor pixels. The panel is placed at the background offset
        // inside it, and anything outside the panel stays transparent.
        Canvas canvas (491, 500, scale);
        // The panel starts one column in, at backgroundOffsetX + 1, and is editorWidth − 1 wide.
        // The bevel below also starts at x 1, so the editor's first column is neither brushed nor
        // bevelled.
        const juce::Rectangle<int> panel (backgroundOffsetX + 1, backgroundOffsetY, editorWidth - 1, editorHeight);
        // Multiplied by scale because brushedPanel writes image pixels, not editor pixels.
        brushedPanel (canvas.image, panel * scale, scale);

        auto& g = canvas.g;
        // Set after the brushing, so every part drawn below uses editor coordinates with the
        // panel's corner at the origin.
        g.setOrigin ({ backgroundOffsetX, backgroundOffsetY });

        // Bevel: a light top and left edge, a dark bottom and right one.
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.fillRect (1, 0, editorWidth - 1, 1);
        g.fillRect (1, 0, 1, editorHeight);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (1, editorHeight - 1, editorWidth - 1, 1);
        g.fillRect (editorWidth - 1, 0, 1, editorHeight);

        // Drawn in order over the panel, each part painting over whatever came before it.
        drawLogo (g, fonts);
        drawPatternWindow (g, fonts);
        drawFaderScale (g, fonts, midFaderSlotX, "MID");
        drawFaderScale (g, fonts, sideFaderSlotX, "SIDE");
        drawMeterScale (g, fonts);
        drawBlockDiagram (g, fonts);
        return canvas.image;
    }

    //==============================================================================
    juce::Image makeLed (juce::Colour colour, bool lit, int scale)
    {
        // An 11 by 11 LED. The bezel's vertical gradient goes from dark at the top to light at the
        // bottom, like a hole lit from above.
        Canvas canvas (11, 11, scale);
        auto& g = canvas.g;
        const juce::Rectangle<float> bezel (0.5f, 0.5f, 10.0f, 10.0f);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0a0b), 5.5f, 0.0f, juce::Colour (0xff55585e), 5.5f, 11.0f, false));
        g.fillEllipse (bezel);

        const auto lens = bezel.reduced (1.3f);
        // An unlit LED keeps the same hue at 28% brightness and lower saturation, so each colour's
        // pair of images differs only in being lit.
        const auto base = lit ? colour : colour.withMultipliedBrightness (0.28f).withMultipliedSaturation (0.8f);
        // A radial gradient centred above and left of the middle at (4.2, 3.8), reaching out to
        // (5.5, 10), which makes the lens look domed.
        juce::ColourGradient body (lit ? colour.brighter (0.9f) : base.brighter (0.35f), 4.2f, 3.8f,
                                   lit ? colour.darker (0.35f) : base.darker (0.5f), 5.5f, 10.0f, true);
        g.setGradientFill (body);
        g.fillEllipse (lens);

        g.setColour (juce::Colours::white.withAlpha (lit ? 0.75f : 0.22f));
        // A small highlight near the top left, stronger when the LED is lit.
        g.fillEllipse (3.3f, 2.6f, 2.6f, 1.8f);
        return canvas.image;
    }

    juce::Path sideLobePath()
    {
        // A figure-of-eight lobe, r = cos^2: a rounded end on the left and a tip at the right edge,
        // 13/23 of the height down.
        juce::Path p;
        constexpr float tipX = 84.5f;
        // 69 × 13 / 23 is exactly 39, so the tip is at (84.5, 39).
        constexpr float tipY = 69.0f * 13.0f / 23.0f;

        // θ runs from −π/2 to π/2 over 181 points. At θ = 0, r = 1 and the point is (84.5 − 82,
        // 39) = (2.5, 39), the rounded end. At ±π/2, r = 0 and both ends meet at the tip. The
        // offset 76·cos²θ·sinθ peaks near 29.3, so the lobe spans about rows 10 to 68 of the 69.
        for (int i = 0; i <= 180; ++i)
        {
            const auto theta = juce::MathConstants<float>::pi * ((float) i / 180.0f - 0.5f);
            const auto r = std::pow (std::cos (theta), 2.0f);
            const juce::Point<float> point (tipX - 82.0f * r * std::cos (theta), tipY + 76.0f * r * std::sin (theta));

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        p.closeSubPath();
        return p;
    }

    // dark and light are the gradient's end points in the lobe's own coordinates. The shape is
    // filled with that gradient and then outlined.
    juce::Image makeLobe (const juce::Path& shape, int width, int height, juce::Point<float> dark, juce::Point<float> light,
                          int scale)
    {
        Canvas canvas (width, height, scale);
        auto& g = canvas.g;

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1f4f9c), dark, juce::Colour (0xff74b4ff), light, false));
        g.fillPath (shape);
        g.setColour (juce::Colour (0xffd4e7ff));
        g.strokePath (shape, juce::PathStrokeType (1.1f));
        return canvas.image;
    }

    // Copies pixel by pixel with x reversed, so the copy is the source flipped left to right. It
    // works in image pixels, so 2x images are mirrored at full resolution.
    juce::Image mirrored (const juce::Image& source)
    {
        juce::Image image (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
                to.setPixelColour (source.getWidth() - 1 - x, y, from.getPixelColour (x, y));

        return image;
    }

    juce::Path midLobePath()
    {
        // Two lobes at the upper left and right, meeting in a notch 16/21 of the height down.
        constexpr float notchY = 84.0f * 16.0f / 21.0f;
        juce::Path p;
        // The curves are symmetric about x = 59 (1.5 pairs with 116.5, and 43 with 75). makeIcon
        // lines this axis and the notch up with its centre.
        p.startNewSubPath (59.0f, notchY);
        p.cubicTo (46.0f, 83.0f, 1.5f, 77.0f, 1.5f, 44.0f);
        p.cubicTo (1.5f, 14.0f, 27.0f, 1.5f, 43.0f, 2.5f);
        p.cubicTo (51.0f, 3.5f, 56.0f, 7.0f, 59.0f, 10.0f);
        p.cubicTo (62.0f, 7.0f, 67.0f, 3.5f, 75.0f, 2.5f);
        p.cubicTo (91.0f, 1.5f, 116.5f, 14.0f, 116.5f, 44.0f);
        p.cubicTo (116.5f, 77.0f, 72.0f, 83.0f, 59.0f, notchY);
        p.closeSubPath();
        return p;
    }

    juce::Image makeFaderCap (int scale)
    {
        // The image is 86 by 99, while the cap is only 14 by 28 at (36, 35); the margin holds the
        // blurred shadow.
        Canvas canvas (86, 99, scale);
        const juce::Rectangle<float> cap (36.0f, 35.0f, 14.0f, 28.0f);

        {
            // A soft shadow cast down and to the right.
            Canvas shadow (86, 99, scale);
            shadow.g.setColour (juce::Colours::black.withAlpha (0.55f));
            shadow.g.fillRoundedRectangle (cap.translated (2.0f, 3.0f), 2.0f);
            // The kernel size and blur radius grow with the scale: 7 taps and 2.2 at 1x, 13 taps
            // and 4.4 at 2x. The shadow therefore spreads over the same editor distance at both
            // resolutions.
            juce::ImageConvolutionKernel blur (6 * scale + 1);
            blur.createGaussianBlur (2.2f * (float) scale);
            // The blurred shadow goes into the canvas before the body is drawn, so the opaque cap
            // covers the shadow beneath it.
            blur.applyToImage (canvas.image, shadow.image, canvas.image.getBounds());
        }

        auto& g = canvas.g;
        // Opaque body, lit from the top: light above the grip line, darker below.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe2e4e8), 0.0f, 35.0f, juce::Colour (0xff8e9197), 0.0f, 63.0f, false));
        g.fillRect (cap);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), 36.0f, 0.0f, juce::Colours::black.withAlpha (0.25f), 50.0f, 0.0f, false));
        g.fillRect (cap);

        // Six grooves, three above and three below the grip line at row 48. Each is a dark row
        // with a light row under it, like a cut lit from above.
        for (const auto row : { 39, 42, 45, 51, 54, 57 })
        {
            g.setColour (juce::Colour (0xff6f7278));
            g.fillRect (37, row, 12, 1);
            g.setColour (juce::Colour (0xfff3f4f6));
            g.fillRect (37, row + 1, 12, 1);
        }

        g.setColour (juce::Colour (0xff121315));
        // The grip line: a near-black row across the cap's full width.
        g.fillRect (36, 48, 14, 1);

        g.setColour (juce::Colour (0xff5b5e63));
        g.drawRect (cap, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.fillRect (37, 35, 12, 1);
        return canvas.image;
    }

    juce::Image makeEntryBoxFace (int scale)
    {
        // A 46 by 17 face: an outer rounded rim, with a lighter gradient face one pixel inside it.
        Canvas canvas (46, 17, scale);
        auto& g = canvas.g;
        g.setColour (juce::Colour (0xff9a9ea5));
        g.fillRoundedRectangle (0.5f, 0.5f, 45.0f, 16.0f, 3.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9ccd1), 0.0f, 1.0f, juce::Colour (0xffe9ebee), 0.0f, 15.0f, false));
        g.fillRoundedRectangle (1.5f, 1.5f, 43.0f, 14.0f, 2.5f);
        return canvas.image;
    }

    /** The application's icon: the pick-up pattern's three lobes on the panel, as the editor's
        display shows them at 0 dB. */
    juce::Image makeIcon (const juce::Image& midLobe, const juce::Image& leftLobe, const juce::Image& rightLobe)
    {
        // The icon is 256 pixels square at one resolution only; it is drawn without Canvas and not
        // scaled.
        constexpr int size = 256;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        const juce::Rectangle<float> tile (8.0f, 8.0f, 240.0f, 240.0f);

        g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, tile.getY(), panelBottom, 0.0f, tile.getBottom(), false));
        g.fillRoundedRectangle (tile, 44.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRoundedRectangle (tile.reduced (0.5f), 44.0f, 1.0f);

        const juce::Point<float> centre (128.0f, 142.0f);
        g.setColour (accentColour.withAlpha (0.35f));

        // Grid rings 30 pixels apart around the lobes' meeting point, plus two axes through it;
        // the vertical axis is shorter below the centre.
        for (const auto radius : { 30.0f, 60.0f, 90.0f })
            g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre), 1.5f);

        g.drawLine (centre.x - 100.0f, centre.y, centre.x + 100.0f, centre.y, 1.5f);
        g.drawLine (centre.x, centre.y - 100.0f, centre.x, centre.y + 80.0f, 1.5f);

        // Applies to the lobe images drawn after it, so the grid shows through them.
        g.setOpacity (0.85f);
        constexpr float scale = 1.15f;
        const auto place = [&] (const juce::Image& lobe, float x, float y)
        {
            g.drawImageTransformed (lobe, juce::AffineTransform::scale (scale).translated (x, y));
        };

        // Each lobe is scaled by 1.15 about its own top-left corner and then moved. The left lobe,
        // 86 wide, ends at centre.x, and its mirror starts there; both are centred vertically on
        // centre.y.
        place (leftLobe, centre.x - 86.0f * scale, centre.y - 69.0f * scale / 2.0f);
        place (rightLobe, centre.x, centre.y - 69.0f * scale / 2.0f);
        // The mid lobe's axis (x 59) and notch (y 64) land on the centre; for example, centre.y −
        // 64·1.15 + 64·1.15 = centre.y.
        place (midLobe, centre.x - 59.0f * scale, centre.y - 64.0f * scale);
        return image;
    }

    bool save (const juce::Image& image, const juce::File& directory, const juce::String& name)
    {
        const auto file = directory.getChildFile (name + ".png");
        // Deleted first, because a JUCE FileOutputStream appends to an existing file, which would
        // leave the old image's bytes in front of the new ones.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        // The comma expression flushes before the status is read, so a write error that shows up
        // only on flushing still makes this false.
        return stream.openedOk() && png.writeImageToStream (image, stream) && (stream.flush(), stream.getStatus().wasOk());
    }
}

int main (int argc, char* argv[])
{
    // Exit status 2 means wrong usage; 1 means a font, the directory or an image file could not be
    // read, created or written.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tervane-make-artwork OUTPUT_DIRECTORY\n");
        return 2;
    }

    // A relative argument is resolved against the working directory.
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! directory.createDirectory())
    {
        std::fprintf (stderr, "tervane-make-artwork: cannot create %s\n", argv[1]);
        return 1;
    }

    // Loaded once and used for both scales. A missing font ends the program here, before anything
    // is drawn.
    const Fonts fonts;
    const auto green = juce::Colour (0xff3ee85f);
    const auto red = juce::Colour (0xffff3b30);
    const auto yellow = juce::Colour (0xffffcc33);

    struct Drawn
    {
        juce::String name;
        juce::Image image;
    };

    std::vector<Drawn> images;

    // The editor's images at each resolution: 1x under their own names, 2x with "@2x".
    for (const auto scale : { 1, 2 })
    {
        // Scale 1 gets no suffix and scale 2 gets @2x, giving for example temp1 and temp1@2x.
        const auto suffix = scale == 1 ? juce::String() : "@" + juce::String (scale) + "x";
        // The lobes are drawn once per scale and reused: the left one as temp7, mirrored as temp8,
        // and at 1x in the icon as well.
        const auto leftLobe = makeLobe (sideLobePath(), 86, 69, { 2.0f, 39.0f }, { 84.0f, 39.0f }, scale);
        const auto midLobe = makeLobe (midLobePath(), 118, 84, { 59.0f, 64.0f }, { 59.0f, 2.0f }, scale);

        const Drawn editorImages[] = {
            { "temp1", makeLed (green, true, scale) },
            { "temp2", makeLed (green, false, scale) },
            { "temp3", makeLed (red, true, scale) },
            { "temp4", makeLed (red, false, scale) },
            { "temp5", makeLed (yellow, true, scale) },
            { "temp6", makeLed (yellow, false, scale) },
            { "temp7", leftLobe },
            { "temp8", mirrored (leftLobe) },
            { "temp9", midLobe },
            { "temp10", makeFaderCap (scale) },
            { "temp13", makeBackground (fonts, scale) },
            { "temp15", makeEntryBoxFace (scale) },
        };

        for (const auto& drawn : editorImages)
            images.push_back ({ drawn.name + suffix, drawn.image });

        // The icon is made once, from the 1x lobes, and saved without a suffix.
        if (scale == 1)
            images.push_back ({ "tervane-icon", makeIcon (midLobe, leftLobe, mirrored (leftLobe)) });
    }

    // Everything is drawn before anything is saved. The first file that fails stops the program,
    // and the remaining files are not written.
    for (const auto& [name, image] : images)
    {
        if (! save (image, directory, name))
        {
            std::fprintf (stderr, "tervane-make-artwork: cannot write %s.png\n", name.toRawUTF8());
            return 1;
        }
    }

    return 0;
}
