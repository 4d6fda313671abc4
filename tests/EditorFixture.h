// SPDX-License-Identifier: GPL-3.0-or-later
// An editor in a real desktop window, driven through its window's peer the way the windowing
// system drives it: mouse and key events enter where X11's would, and JUCE routes them. A host may
// scale the editor as it does on a high-density screen: the window then has that many physical
// pixels to an editor pixel, and the events arrive in physical pixels, as X delivers them.
#pragma once

#include "TestSupport.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tervane::testing
{
    /** Records what reaches the host: every parameter change the processor reports, and every
        change gesture around them, in order ("begin 0", "change 0", "end 0"). */
    struct HostRecorder final : juce::AudioProcessorListener
    {
        struct Change
        {
            int index;
            float value;
        };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
            events.push_back ("change " + std::to_string (index));
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            events.push_back ("begin " + std::to_string (index));
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            events.push_back ("end " + std::to_string (index));
        }

        void clear()
        {
            changes.clear();
            events.clear();
        }

        std::vector<Change> changes;
        std::vector<std::string> events;
    };

    /** A processor with its editor open in a window, and the means to drive it. */
    class EditorInWindow
    {
    public:
        /** Opens the editor scaled as a host scales it: scale physical pixels to an editor pixel. */
        explicit EditorInWindow (float scaleToUse = 1.0f)
            : scale (scaleToUse)
        {
            processor.addListener (&host);
        }

        ~EditorInWindow()
        {
            closeEditor();
            processor.removeListener (&host);
        }

        void openEditor()
        {
            editorHolder.reset (dynamic_cast<JuceDemoPluginAudioProcessorEditor*> (processor.createEditor()));
            ASSERT_NE (editorHolder, nullptr);

            // Ticks are driven by hand, so that each test decides when the editor catches up.
            editor().stopTimer();

            if (scale != 1.0f)
                editor().setScaleFactor (scale);

            // As in a host, the editor sits in a plain window of the same size. That window
            // does not take the keyboard focus itself, so a late report of X giving it the focus
            // leaves the focus wherever a click has put it meanwhile.
            window = std::make_unique<juce::Component>();
            window->setSize (editor().getBoundsInParent().getWidth(), editor().getBoundsInParent().getHeight());
            window->addAndMakeVisible (editor());
            window->addToDesktop (0);
            window->setTopLeftPosition (40, 40);
            window->setVisible (true);

            for (int attempt = 0; attempt < 300 && ! peer().isFocused(); ++attempt)
            {
                peer().grabFocus();
                pump (10);
            }

            ASSERT_TRUE (peer().isFocused()) << "the editor's window never got the keyboard focus";
            pump();
        }

        void closeEditor()
        {
            editorHolder.reset();
            window.reset();
            pump();
        }

        JuceDemoPluginAudioProcessorEditor& editor() const { return *editorHolder; }

        juce::ComponentPeer& peer() const { return *editor().getPeer(); }

        /** Lets JUCE deliver what is queued: asynchronous notifications, repaints, focus changes. */
        static void pump (int milliseconds = 20)
        {
            pumpMessages (milliseconds);
        }

        void tick() { editor().timerCallback(); }

        //==============================================================================
        /** A mouse event at a point of the editor, delivered where the window has that point. */
        void sendMouse (juce::Point<int> editorPosition, juce::ModifierKeys mods)
        {
            auto& eventTime = clock();
            eventTime += 30;
            const auto inWindow = window->getLocalPoint (&editor(), editorPosition.toFloat());
            peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     eventTime);

            // X delivers events through the message loop, so whatever they posted runs before
            // the next one arrives.
            pump (2);
        }

        void moveTo (juce::Point<int> p) { sendMouse (p, {}); }
        void pressAt (juce::Point<int> p) { sendMouse (p, juce::ModifierKeys::leftButtonModifier); }
        void dragTo (juce::Point<int> p) { sendMouse (p, juce::ModifierKeys::leftButtonModifier); }
        void releaseAt (juce::Point<int> p) { sendMouse (p, {}); }

        void clickAt (juce::Point<int> p)
        {
            moveTo (p);
            pressAt (p);
            releaseAt (p);
            pump();
        }

        /** Leaves double-click distance in time, so that the next press is a single click. */
        void pauseBetweenClicks() { clock() += 1000; }

        void type (const juce::String& text)
        {
            for (auto c : text)
                peer().handleKeyPress (juce::KeyPress ((int) c, {}, c));

            pump();
        }

        void pressKey (int keyCode)
        {
            peer().handleKeyPress (juce::KeyPress (keyCode));
            pump();
        }

        /** The focus as JUCE leaves it when the host's window takes the focus: on the editor, or
            wherever it was in the editor before. X reports that late and at no fixed time. */
        void focusWindow()
        {
            peer().handleFocusGain();
            pump();
        }

        /** A key as the window receives it; whether the editor used it or left it to the host. */
        bool sendKey (int keyCode, juce::ModifierKeys mods = {})
        {
            const auto used = peer().handleKeyPress (juce::KeyPress (keyCode, mods, 0));
            pump();
            return used;
        }

        //==============================================================================
        double midValue() const { return processor.parameters.midValue.load(); }
        double sideValue() const { return processor.parameters.sideValue.load(); }

        JuceDemoPluginAudioProcessor processor;
        HostRecorder host;
        const float scale;

    private:
        /** Event times only ever rise, across tests too: the mouse source remembers earlier clicks
            when it counts clicks. */
        static juce::int64& clock()
        {
            static juce::int64 time = juce::Time::currentTimeMillis();
            time = std::max (time, juce::Time::currentTimeMillis());
            return time;
        }

        std::unique_ptr<JuceDemoPluginAudioProcessorEditor> editorHolder;
        std::unique_ptr<juce::Component> window;
    };

    //==============================================================================
    class EditorFixture : public ::testing::Test,
                          protected EditorInWindow
    {
    protected:
        void SetUp() override { openEditor(); }
        void TearDown() override { closeEditor(); }
    };
}
