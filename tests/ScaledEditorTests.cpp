// SPDX-License-Identifier: GPL-3.0-or-later
// The editor as a host scales it for a high-density screen: drawn from its 2x artwork at every
// scale above 1, and handled with the mouse exactly as at 1x.
#include "EditorFixture.h"

#include "processor/WallClock.h"

#include <functional>
#include <iostream>

namespace
{
    using tervane::testing::EditorInWindow;
    using namespace tervane::geometry;

    /** The editor as the README shows it, rendered in-process with physical pixels to spare. */
    juce::Image render (float scale)
    {
        // The processor is given a side level of -4 dB, two unequal output peaks and a block time
        // of now, so the snapshot shows levels and meters rather than an idle editor.
        JuceDemoPluginAudioProcessor processor;
        processor.parameters.sideValue.store (DecibelsToValue (-4.0));
        processor.outputPeakL.store (0.56f);
        processor.outputPeakR.store (0.33f);
        processor.lastBlockTimeMs.store (tervane::wallClockMilliseconds());

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        // One timer callback is run by hand so the editor takes in the processor's state before it
        // is drawn.
        dynamic_cast<JuceDemoPluginAudioProcessorEditor&> (*editor).timerCallback();
        // The snapshot takes the editor's bounds at its 1x size and is rendered with scale as its
        // pixel density, so its width is the 1x width times scale, rounded.
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    }

    //==============================================================================
    /** What a gesture leaves behind, as the host and the user see it. */
    struct Outcome
    {
        // Mid and side as doubles, the two text boxes as shown, and the number of changes the host
        // received.
        double mid, side;
        juce::String midText, sideText;
        size_t hostChanges;

        bool operator== (const Outcome& o) const
        {
            // Doubles are compared exactly, so a gesture must land on the very same value at both
            // scales.
            return mid == o.mid && side == o.side && midText == o.midText && sideText == o.sideText && hostChanges == o.hostChanges;
        }
    };

    std::ostream& operator<< (std::ostream& s, const Outcome& o)
    {
        return s << "Mid " << o.mid << " (" << o.midText << "), Side " << o.side << " (" << o.sideText << "), "
                 << o.hostChanges << " changes to the host";
    }

    using Gesture = std::function<void (EditorInWindow&)>;

    // Each call builds its own window and processor at the given scale, so no gesture sees the
    // state another one left.
    Outcome perform (float scale, const Gesture& gesture)
    {
        EditorInWindow e (scale);
        // Side starts at -10 dB before the editor opens, so the handle and the side box begin away
        // from their defaults.
        e.processor.parameters.sideValue = DecibelsToValue (-10.0);
        e.openEditor();
        e.tick();
        gesture (e);
        // After the gesture, pending messages are pumped and the timer ticked once more, so
        // asynchronous updates to the host and the text boxes show in the outcome.
        e.pump();
        e.tick();
        return { e.midValue(), e.sideValue(), e.editor().midTextBox.getText(), e.editor().sideTextBox.getText(),
                 e.host.changes.size() };
    }

    // One unit inside the mid fader's slot.
    constexpr int midKnobX = midFaderSlotX + 1;
}

TEST (ScaledEditor, drawsFromItsSharpArtworkAtEveryScaleAboveOne)
{
    const auto atOne = render (1.0f);

    for (const auto scale : { 1.25f, 1.5f, 2.0f })
    {
        const auto picture = render (scale);
        // The 1x editor is 472 wide, so at 1.25 the picture must be 590 wide.
        ASSERT_EQ (picture.getWidth(), juce::roundToInt (472.0f * scale));
        // The block diagram's frame, scaled to physical pixels and rounded to whole ones.
        const auto area = (blockDiagramFrame.toFloat() * scale).toNearestInt();

        // The same editor drawn at 1x and enlarged, as a screen would show 1x artwork.
        const auto sharp = tervane::testing::edgeSharpness (picture, area);
        const auto soft = tervane::testing::edgeSharpness (tervane::testing::enlarged (atOne, scale), area);
        std::cout << "block diagram at " << scale << "x: edge sharpness " << sharp << ", 1x enlarged " << soft << "\n";
        // The picture drawn at scale must be at least 1.3 times as sharp at its edges as the 1x
        // picture enlarged to the same size.
        EXPECT_GT (sharp, soft * 1.3) << "at a scale of " << scale;
    }
}

TEST (ScaledEditor, faderDragBoxEntryAndHandleDragDoAtTwoWhatTheyDoAtOne)
{
    const std::pair<const char*, Gesture> gestures[] = {
        { "fader drag", [] (EditorInWindow& e)
          {
              e.moveTo ({ midKnobX, 150 });
              e.pressAt ({ midKnobX, 150 });

              for (const auto y : { 140, 120, 100, 80 })
                  e.dragTo ({ midKnobX, y });

              e.releaseAt ({ midKnobX, 80 });
          } },
        { "typed level", [] (EditorInWindow& e)
          {
              e.clickAt ({ 340, 231 });
              e.type ("-6");
              e.pressKey (juce::KeyPress::returnKey);
          } },
        { "handle drag", [] (EditorInWindow& e)
          {
              // The thumb's x is found from the slider's value, for example 0.5 gives 128 + 5 + 42
              // = 175, since the int cast drops the half.
              const auto thumbX = 128 + 5 + (int) ((95 - 10) * e.editor().minusSideGraphicalSlider.getValue());
              e.moveTo ({ 100, 100 });
              e.moveTo ({ thumbX, 167 });
              e.pressAt ({ thumbX, 167 });
              e.dragTo ({ thumbX + 10, 167 });
              e.dragTo ({ thumbX + 25, 167 });
              e.releaseAt ({ thumbX + 25, 167 });
          } },
    };

    // The outcome with no gesture at all, so each gesture can be shown to have changed something.
    const auto untouched = perform (1.0f, [] (EditorInWindow&) {});

    for (const auto& [name, gesture] : gestures)
    {
        const auto atOne = perform (1.0f, gesture);
        const auto atTwo = perform (2.0f, gesture);
        EXPECT_FALSE (atOne == untouched) << name << " changed nothing";
        // Each gesture is performed afresh at 1x and at 2x, using the same coordinates at both
        // scales.
        EXPECT_EQ (atTwo, atOne) << name;
    }
}
