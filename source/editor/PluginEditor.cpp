// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "BinaryData.h"
#include "EditorGeometry.h"
#include "FaderLaw.h"
#include "TervaneVersion.h"
#include "processor/LevelText.h"
#include "processor/EditorFactory.h"

namespace
{
    // One fader step as the slider interval, so slider values land on the same step positions that
    // FaderPositionToDecibel rounds to.
    constexpr double faderInterval = 1.0 / faderSteps;
    // 50 ms between timer ticks, 20 refreshes a second.
    constexpr int refreshIntervalMs = 50;
    constexpr float entryBoxFontHeight = 14.0f;   // JUCE's own for a text editor

    /** An image of the editor, at 1x and at 2x. */
    struct Asset
    {
        const char* data;
        int size;
        const char* data2x;
        int size2x;
    };

   // Builds an Asset from four BinaryData symbols: name, nameSize, name_2x and name_2xSize.
   #define TERVANE_ASSET(name) { BinaryData::name, BinaryData::name##Size, BinaryData::name##_2x, BinaryData::name##_2xSize }

    // In the order of the editor's image lists.
    const Asset editorImages[] = {
        TERVANE_ASSET (temp1), TERVANE_ASSET (temp2), TERVANE_ASSET (temp3),  TERVANE_ASSET (temp4),
        TERVANE_ASSET (temp5), TERVANE_ASSET (temp6), TERVANE_ASSET (temp7),  TERVANE_ASSET (temp8),
        TERVANE_ASSET (temp9), TERVANE_ASSET (temp13), TERVANE_ASSET (temp10), TERVANE_ASSET (temp15),
    };

   #undef TERVANE_ASSET

    // Indices into editorImages: entry 10 is temp10, used for the knobs, and entry 11 is temp15,
    // used for the entry boxes.
    constexpr size_t knobAsset = 10;
    constexpr size_t entryBoxAsset = 11;

    juce::Image decode (const char* data, int size)
    {
        // The decoded image is kept in JUCE's image cache, so a second decode of the same data
        // while the first image is still in use takes the cached copy.
        return juce::ImageCache::getFromMemory (data, size);
    }
}

JuceDemoPluginAudioProcessorEditor::JuceDemoPluginAudioProcessorEditor (JuceDemoPluginAudioProcessor* owner)
    : juce::AudioProcessorEditor (owner),
      audioProcessor (*owner)
{
    // The background is entry 9; the three lobes are 6, 7 and 8.
    for (const auto& asset : editorImages)
    {
        // Both lists receive all twelve entries in editorImages' order, so an index means the same
        // image at either scale.
        imageList.add (decode (asset.data, asset.size));
        imageList2x.add (decode (asset.data2x, asset.size2x));
    }

    // faderLookAndFeel must exist before setUpFader installs it. The destructor detaches it from
    // the faders and then deletes it.
    faderLookAndFeel = new VolumeSliderLookAndFeel (this);
    setUpFader (midFader);
    setUpFader (sideFader);

    const auto& knob = editorImages[knobAsset];
    const auto knobImage = decode (knob.data, knob.size);
    const auto knobImage2x = decode (knob.data2x, knob.size2x);

    // Both knobs share the same pair of decoded images.
    for (auto* k : { &midKnob, &sideKnob })
    {
        addAndMakeVisible (*k);
        k->knobImage = knobImage;
        k->knobImage2x = knobImage2x;
    }

    // Mouse events on a knob reach its fader, so dragging anywhere in the knob's full-height
    // column moves the fader.
    midKnob.addMouseListener (&midFader, true);
    sideKnob.addMouseListener (&sideFader, true);

    // graphicalLookAndFeel is created before setUpGraphicalSlider installs it on each handle.
    graphicalLookAndFeel = new GraphicalMSLookAndFeel();
    setUpGraphicalSlider (midGraphicalSlider, juce::Slider::LinearVertical);
    setUpGraphicalSlider (plusSideGraphicalSlider, juce::Slider::LinearHorizontal);
    plusSideGraphicalSlider.setValue (1.0, juce::dontSendNotification);
    setUpGraphicalSlider (minusSideGraphicalSlider, juce::Slider::LinearHorizontal);

    // The Mid fader and the Mid handle of the pattern display hold one value between them.
    const juce::Value sharedMidValue (juce::var (0.0));
    // Both sliders refer to one Value, so moving either the fader or the handle moves the other.
    midFader.getValueObject().referTo (sharedMidValue);
    midGraphicalSlider.getValueObject().referTo (sharedMidValue);

    // The LEDs are the first six images: lit and unlit green, red, yellow.
    for (size_t i = 0; i < 6; ++i)
    {
        ledImageList.add (decode (editorImages[i].data, editorImages[i].size));
        ledImageList2x.add (decode (editorImages[i].data2x, editorImages[i].size2x));
    }

    for (auto* meter : { &outputMeterL, &outputMeterR })
    {
        addAndMakeVisible (*meter);
        // The meters hold pointers to lists that belong to this editor, not copies of them.
        meter->ledImages = &ledImageList;
        meter->ledImages2x = &ledImageList2x;
        meter->addMouseListener (this, true);
    }

    outputMeterL.setTitle ("Left output level");
    outputMeterR.setTitle ("Right output level");

    // A screen reader's element for the pattern the editor paints; the mouse goes through it.
    patternDisplay.describe = [this] { return describePattern(); };
    patternDisplay.setBounds (tervane::geometry::patternWindow);
    addAndMakeVisible (patternDisplay);

    const auto& entryBox = editorImages[entryBoxAsset];
    // The entry-box look-and-feel takes both decoded images and must exist before setUpTextBox
    // installs it.
    textBoxLookAndFeel = new FaderMSTextBoxLookAndFeel (decode (entryBox.data, entryBox.size),
                                                        decode (entryBox.data2x, entryBox.size2x));
    setUpTextBox (midTextBox);
    setUpTextBox (sideTextBox);

    midFader.setTitle ("Mid level");
    sideFader.setTitle ("Side level");
    midTextBox.setTitle ("Mid level in dB");
    sideTextBox.setTitle ("Side level in dB");

    setUpLabels();

    // The size comes from what resized last stored in the processor, so a reopened editor keeps
    // its previous size.
    setSize (audioProcessor.uiWidth.load (std::memory_order_relaxed),
             audioProcessor.uiHeight.load (std::memory_order_relaxed));

    // A click on the bare background takes the keyboard focus away from an entry box.
    setWantsKeyboardFocus (true);

    // Tab goes round the four controls and no further; a screen reader meets the controls first,
    // then the displays, then the labels.
    setTitle ("ORVA Tervane 64bit");
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    int order = 0;

    // Explicit orders run from 1 to 9; the four controls come first, the displays next and the
    // labels last.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &midFader, &midTextBox, &sideFader, &sideTextBox, &patternDisplay,
                                                                        &outputMeterL, &outputMeterR, &versionLabel, &noticeLabel })
        c->setExplicitFocusOrder (++order);

    // This listener is removed first thing in the destructor.
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // The timer starts last, once every component it refreshes has been set up.
    startTimer (refreshIntervalMs);
}

void JuceDemoPluginAudioProcessorEditor::setUpLabels()
{
    versionLabel.setFont (typeface.font (14.0f, juce::Font::bold | juce::Font::italic));
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    versionLabel.setJustificationType (juce::Justification::centredBottom);
    versionLabel.setText ("Ver." + juce::String (tervane::versionString), juce::dontSendNotification);
    versionLabel.setBounds (tervane::geometry::versionLabelBounds);
    versionLabel.addMouseListener (this, true);
    addAndMakeVisible (versionLabel);

    noticeLabel.setFont (typeface.font (12.0f));
    noticeLabel.setColour (juce::Label::textColourId, juce::Colours::white.darker (0.4f));
    noticeLabel.setJustificationType (juce::Justification::centredBottom);
    noticeLabel.setText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 ORVA. All rights reserved.")),
                         juce::dontSendNotification);
    noticeLabel.setBounds (tervane::geometry::noticeLabelBounds);
    addAndMakeVisible (noticeLabel);
}

JuceDemoPluginAudioProcessorEditor::~JuceDemoPluginAudioProcessorEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    // A drag cut short by the window closing still ends its gesture, here and not from a slider
    // that outlives this part of the editor.
    for (auto* slider : std::initializer_list<juce::Slider*> { &midFader, &sideFader, &midGraphicalSlider,
                                                               &plusSideGraphicalSlider, &minusSideGraphicalSlider })
        slider->removeListener (this);

    // Each gesture still open is ended one count at a time until its counter reaches 0. The host
    // therefore sees exactly one endChangeGesture per parameter.
    for (int index = 0; index < tervane::numParameters; ++index)
        while (openGestures[index] > 0)
            endLevelGesture (index);

    // A look-and-feel goes only once no component refers to it any more.
    if (faderLookAndFeel != nullptr)
    {
        // Each component is detached before its look-and-feel is deleted, so no component is left
        // referring to a deleted object.
        midFader.setLookAndFeel (nullptr);
        sideFader.setLookAndFeel (nullptr);
        delete faderLookAndFeel;
        faderLookAndFeel = nullptr;
    }

    if (graphicalLookAndFeel != nullptr)
    {
        midGraphicalSlider.setLookAndFeel (nullptr);
        plusSideGraphicalSlider.setLookAndFeel (nullptr);
        minusSideGraphicalSlider.setLookAndFeel (nullptr);
        delete graphicalLookAndFeel;
        graphicalLookAndFeel = nullptr;
    }

    if (textBoxLookAndFeel != nullptr)
    {
        midTextBox.setLookAndFeel (nullptr);
        sideTextBox.setLookAndFeel (nullptr);
        delete textBoxLookAndFeel;
        textBoxLookAndFeel = nullptr;
    }
}

void JuceDemoPluginAudioProcessorEditor::setUpFader (VolumeSlider& fader)
{
    addAndMakeVisible (fader);
    fader.setSliderStyle (juce::Slider::LinearVertical);
    // The sliders draw no text of their own; the levels are shown by separate TervaneTextEditor
    // boxes.
    fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 90, 20);
    fader.addListener (this);
    fader.addMouseListener (this, true);
    fader.setRange (0.0, 1.0, faderInterval);
    fader.setLookAndFeel (faderLookAndFeel);
    fader.levelListener = this;
}

void JuceDemoPluginAudioProcessorEditor::setUpGraphicalSlider (juce::Slider& slider, juce::Slider::SliderStyle style)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 90, 20);
    slider.addListener (this);
    slider.setRange (0.0, 1.0, faderInterval);
    slider.setLookAndFeel (graphicalLookAndFeel);

    // The handles only come and go with the pointer: a screen reader and the keys reach the same
    // levels through the faders.
    slider.setAccessible (false);
}

void JuceDemoPluginAudioProcessorEditor::setUpTextBox (TervaneTextEditor& box)
{
    addAndMakeVisible (box);
    box.setLookAndFeel (textBoxLookAndFeel);
    // At most 6 characters, limited to digits, signs and a point, which is enough for "-12.50".
    box.setInputRestrictions (6, "1234567890+-.");
    box.setFont (typeface.font (entryBoxFontHeight));
    box.addListener (this);
    // Passing true sends a text-change message to the listener added just above.
    box.setText ("0.00", true);
    box.addMouseListener (this, true);
    box.setCaretVisible (false);
    box.setIndents (13, 1);
    box.setPopupMenuEnabled (false);
    box.listener = this;
}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::resized()
{
    using namespace tervane::geometry;
    midFader.setBounds (midFaderBounds);
    sideFader.setBounds (sideFaderBounds);
    midKnob.setBounds (midKnobBounds);
    sideKnob.setBounds (sideKnobBounds);
    midGraphicalSlider.setBounds (midHandleBounds);
    plusSideGraphicalSlider.setBounds (plusSideHandleBounds);
    minusSideGraphicalSlider.setBounds (minusSideHandleBounds);
    outputMeterL.setBounds (leftMeterBounds);
    outputMeterR.setBounds (rightMeterBounds);
    midTextBox.setBounds (midTextBoxBounds);
    sideTextBox.setBounds (sideTextBoxBounds);

    // The size is stored in the processor so the next editor opens at it.
    audioProcessor.uiWidth.store (getWidth(), std::memory_order_relaxed);
    audioProcessor.uiHeight.store (getHeight(), std::memory_order_relaxed);
}

void JuceDemoPluginAudioProcessorEditor::buttonClicked (juce::Button*) {}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::applyUserLevel (int parameterIndex, double value)
{
    // Any index other than the mid index selects the side field.
    auto& field = parameterIndex == tervane::midParameterIndex ? audioProcessor.parameters.midValue
                                                               : audioProcessor.parameters.sideValue;

    // With no gesture open, a value equal in float precision to the stored one is dropped, so a
    // key pressed at the end of the scale sends the host nothing. The comparison is in float
    // because the host's parameter value is a float.
    if (openGestures[parameterIndex] == 0 && (float) value == (float) field.load (std::memory_order_relaxed))
        return;

    // The scoped gesture covers both the store and the notify. If a drag already has a gesture
    // open, the count goes 1 to 2 and back to 1, and the host sees no extra begin or end.
    const ScopedLevelGesture gesture (*this, parameterIndex);
    field.store (value, std::memory_order_relaxed);
    audioProcessor.getParameters()[parameterIndex]->setValueNotifyingHost ((float) value);
}

JuceDemoPluginAudioProcessorEditor::ScopedLevelGesture::ScopedLevelGesture (JuceDemoPluginAudioProcessorEditor& editorToUse,
                                                                            int parameterIndexToUse)
    : editor (editorToUse),
      parameterIndex (parameterIndexToUse)
{
    editor.beginLevelGesture (parameterIndex);
}

JuceDemoPluginAudioProcessorEditor::ScopedLevelGesture::~ScopedLevelGesture()
{
    editor.endLevelGesture (parameterIndex);
}

void JuceDemoPluginAudioProcessorEditor::beginLevelGesture (int parameterIndex)
{
    // Only the change from 0 to 1 opens a gesture on the host; nested begins only raise the count.
    if (openGestures[parameterIndex]++ == 0)
        audioProcessor.getParameters()[parameterIndex]->beginChangeGesture();
}

void JuceDemoPluginAudioProcessorEditor::endLevelGesture (int parameterIndex)
{
    // An end with no open gesture is ignored, and only the change from 1 to 0 closes the gesture
    // on the host.
    if (openGestures[parameterIndex] > 0 && --openGestures[parameterIndex] == 0)
        audioProcessor.getParameters()[parameterIndex]->endChangeGesture();
}

int JuceDemoPluginAudioProcessorEditor::parameterIndexOf (const juce::Slider* slider) const
{
    if (slider == &midFader || slider == &midGraphicalSlider)
        return tervane::midParameterIndex;

    if (slider == &sideFader || slider == &plusSideGraphicalSlider || slider == &minusSideGraphicalSlider)
        return tervane::sideParameterIndex;

    return -1;
}

double JuceDemoPluginAudioProcessorEditor::levelOfFader (const VolumeSlider& fader) const
{
    return ValueToDecibels (currentLevel (parameterIndexOf (&fader)));
}

void JuceDemoPluginAudioProcessorEditor::setLevelOfFader (VolumeSlider& fader, double dB)
{
    // An edit from the keys or a screen reader throws away what is being typed, as a drag does.
    // A key that cannot move the level any further tells the host nothing.
    discardTyping();
    // The level is clamped to the scale before it is converted to a parameter value.
    applyUserLevel (parameterIndexOf (&fader), DecibelsToValue (tervane::clampToScale (dB)));

    // The fader, its box and the pattern follow at once rather than at the next tick.
    refreshLevelControls();
    repaint();
}

juce::String JuceDemoPluginAudioProcessorEditor::describePattern() const
{
    const auto midDb = ValueToDecibels (currentLevel (tervane::midParameterIndex));
    const auto sideDb = ValueToDecibels (currentLevel (tervane::sideParameterIndex));
    const auto program = tervane::factoryProgramWithLevels (midDb, sideDb);

    // When the levels match a factory program its name is used; otherwise the result reads, for
    // example, "Mid " followed by the mid level's text, ", Side " and the side level's text.
    return program.isNotEmpty() ? program : "Mid " + tervane::levelText (midDb) + ", Side " + tervane::levelText (sideDb);
}

std::unique_ptr<juce::AccessibilityHandler> JuceDemoPluginAudioProcessorEditor::createAccessibilityHandler()
{
    // The editor is exposed as a group containing its controls.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

double JuceDemoPluginAudioProcessorEditor::currentLevel (int parameterIndex) const
{
    const auto& field = parameterIndex == tervane::midParameterIndex ? audioProcessor.parameters.midValue
                                                                     : audioProcessor.parameters.sideValue;
    return field.load (std::memory_order_relaxed);
}

//==============================================================================
juce::AudioProcessorEditor* createTervaneEditor (JuceDemoPluginAudioProcessor& processor)
{
    // The editor is returned as a raw pointer that the caller owns; the benchmarks wrap it in a
    // unique_ptr.
    return new JuceDemoPluginAudioProcessorEditor (&processor);
}
