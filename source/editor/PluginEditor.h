// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PluginProcessor.h"
#include "EditorTypeface.h"
#include "PluginEditor_GraphicalMS.h"
#include "PluginEditor_LvMeter.h"
#include "PluginEditor_TextBox.h"
#include "PluginEditor_VolumeSlider.h"
#include "VBlankFallback.h"

/** The plug-in's window: the background with the block diagram and printed scales, the Mid and
    Side faders with their dB entry boxes, the output meters and the pick-up-pattern display.
    It never waits for the processor: a 50 ms timer polls the processor's published fields. */
class JuceDemoPluginAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                                 public juce::Slider::Listener,
                                                 public juce::Timer,
                                                 public juce::Button::Listener,
                                                 public VolumeSliderLookAndFeelListener,
                                                 public juce::TextEditor::Listener,
                                                 public TervaneTextEditorListener,
                                                 public VolumeSliderLevelListener,
                                                 private juce::FocusChangeListener
{
public:
    explicit JuceDemoPluginAudioProcessorEditor (JuceDemoPluginAudioProcessor* owner);
    ~JuceDemoPluginAudioProcessorEditor() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    //==============================================================================
    void timerCallback() override;

    //==============================================================================
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    //==============================================================================
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    void DrawImgOfSliderThumb (float sliderPos, juce::Slider& slider) override;

    //==============================================================================
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor& box) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& box) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    //==============================================================================
    void SetLastValue (TervaneTextEditor* box, juce::String& text) override;

    //==============================================================================
    double levelOfFader (const VolumeSlider& fader) const override;
    void setLevelOfFader (VolumeSlider& fader, double dB) override;

    //==============================================================================
    /** Applies a user's move of a fader or a pattern handle to the levels, the host, the linked
        sliders and the entry box. */
    void ExcuteSliderChanged (juce::Slider* slider);

    /** Commits what the box holds: validated, clamped to the scale, sent to the host. */
    void ExcuseTextBoxChanged (juce::TextEditor& box);

    /** Commits any box being typed in and leaves both boxes displaying. */
    void EraseAllTextBoxCaret();

    /** Throws away what is being typed in either box, without a commit: a level changed some
        other way. The timer shows the level again. */
    void discardTyping();

    /** Shows text centred in the box by its left indent and trailing spaces, which are appended
        to text. */
    void SetTextAndCentering (juce::String& text, juce::TextEditor& box);

    /** Moves the faders, the pattern handles and the boxes that are not being typed in to the
        levels the processor holds, without telling anybody. */
    void refreshLevelControls();

    /** Moves the meters from the published peaks, lowering the peaks while no audio arrives. */
    void UpdateLvMeters();

    /** The entry-box form of a level: two decimals, "+" on positive levels unless noSign,
        "0.00" around zero, "+12.00" above the ceiling and "-inf." at the floor. positive says
        which side of zero the level is taken to be on. */
    static void FormatTextFromDecibel (juce::String& out, float dB, bool positive, bool noSign);

    /** Validates typed text and brings it into display form, returning its level (not clamped).
        Text that is not a level is replaced by lastText and gives lastDb. */
    static float CheckFaderTextFormat (juce::String& text, juce::String& lastText, float lastDb);

    /** Sets a level the user chose, as a normalised value: stores it for the audio thread and
        tells the host. Every edit of the faders, the handles, the boxes, the knobs, the keys and a
        screen reader ends here, and reaches the host inside a change gesture: the one the edit
        opened, or one of its own. A linked slider catching up with an unchanged level tells the
        host nothing. */
    void applyUserLevel (int parameterIndex, double value);

    /** Holds a change gesture open on a level for as long as it lives: a drag, a key press or a
        typed level is one edit, which the host records and undoes as one. */
    class ScopedLevelGesture
    {
    public:
        ScopedLevelGesture (JuceDemoPluginAudioProcessorEditor& editorToUse, int parameterIndexToUse);
        ~ScopedLevelGesture();

    private:
        JuceDemoPluginAudioProcessorEditor& editor;
        const int parameterIndex;

        JUCE_DECLARE_NON_COPYABLE (ScopedLevelGesture)
    };

    /** What the pick-up pattern display shows: the program whose levels it is, else the levels. */
    juce::String describePattern() const;

    /** Where the keyboard focus ring is drawn: around the focused control once Tab has been
        used, and nowhere when the focus followed a click or no control has it. */
    juce::Rectangle<int> focusRingBounds() const;

    /** The normalised value of a level as the processor holds it now. */
    double currentLevel (int parameterIndex) const;

    /** Where the pattern display's handles are shown, bounds included. */
    static bool isInDisplayArea (juce::Point<int> p) noexcept;

    //==============================================================================
    // The widgets are plain members in a fixed order: destruction runs backwards through it.
    VolumeSliderLookAndFeel* faderLookAndFeel = nullptr;
    VolumeSlider midFader { "M_slider" };
    VolumeSlider sideFader { "PlusS_slider" };
    VolumeSliderKnob midKnob { 0, 0 };
    VolumeSliderKnob sideKnob { 0, 0 };
    GraphicalMSLookAndFeel* graphicalLookAndFeel = nullptr;
    juce::Slider midGraphicalSlider { "M_graphical_slider" };
    juce::Slider plusSideGraphicalSlider { "PlusS_graphical_slider" };
    juce::Slider minusSideGraphicalSlider { "MinusS_graphical_slider" };
    LevelMeter_Q740 outputMeterL;
    LevelMeter_Q740 outputMeterR;
    juce::Array<juce::Image> imageList;
    juce::Array<juce::Image> ledImageList;
    /** The same images at 2x, in the same order, for contexts that draw above one to one. */
    juce::Array<juce::Image> imageList2x;
    juce::Array<juce::Image> ledImageList2x;
    TervaneTextEditor midTextBox;
    TervaneTextEditor sideTextBox;
    FaderMSTextBoxLookAndFeel* textBoxLookAndFeel = nullptr;
    juce::String lastMidText { "0.00" };
    juce::String lastSideText { "0.00" };
    float lastMidDb = 0.0f;
    float lastSideDb = 0.0f;
    juce::Label versionLabel;
    juce::Label noticeLabel;
    PatternDisplayElement patternDisplay;

private:
    //==============================================================================
    void setUpFader (VolumeSlider& fader);
    void setUpGraphicalSlider (juce::Slider& slider, juce::Slider::SliderStyle style);
    void setUpTextBox (TervaneTextEditor& box);
    void setUpLabels();
    void setLevelFromFader (int parameterIndex, double faderPosition);
    void refreshTextBoxFromLevel (int parameterIndex, juce::Slider& fader);
    void showGraphicalSliders();
    void removeGraphicalSliders();
    void releaseTextBoxFocus (TervaneTextEditor& box);
    void beginLevelGesture (int parameterIndex);
    void endLevelGesture (int parameterIndex);
    int parameterIndexOf (const juce::Slider* slider) const;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    JuceDemoPluginAudioProcessor& audioProcessor;
    const tervane::EditorTypeface typeface;

    // The gradient with the background picture over it, at the editor's size in the physical
    // pixels of the context it was last painted into.
    juce::Image backgroundCache;
    float backgroundCacheScale = 0.0f;

    // How deep each level's change gestures are nested; the host hears the outermost pair.
    int openGestures[tervane::numParameters] {};

    // Whether the focused control shows its focus: set by Tab, cleared by a press of the mouse,
    // as a focus that follows a click needs no marking.
    bool showsKeyboardFocus = false;

    tervane::VBlankFallback vblankFallback { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDemoPluginAudioProcessorEditor)
};
