// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginEditor.h"

#include "BinaryData.h"
#include "EditorGeometry.h"
#include "FaderLaw.h"
#include "TervaneVersion.h"
#include "processor/EditorFactory.h"

namespace
{
    constexpr double faderInterval = 1.0 / faderSteps;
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

   #define TERVANE_ASSET(name) { BinaryData::name, BinaryData::name##Size, BinaryData::name##_2x, BinaryData::name##_2xSize }

    // In the order of the editor's image lists.
    const Asset editorImages[] = {
        TERVANE_ASSET (temp1), TERVANE_ASSET (temp2), TERVANE_ASSET (temp3),  TERVANE_ASSET (temp4),
        TERVANE_ASSET (temp5), TERVANE_ASSET (temp6), TERVANE_ASSET (temp7),  TERVANE_ASSET (temp8),
        TERVANE_ASSET (temp9), TERVANE_ASSET (temp13), TERVANE_ASSET (temp10), TERVANE_ASSET (temp15),
    };

   #undef TERVANE_ASSET

    constexpr size_t knobAsset = 10;
    constexpr size_t entryBoxAsset = 11;

    juce::Image decode (const char* data, int size)
    {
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
        imageList.add (decode (asset.data, asset.size));
        imageList2x.add (decode (asset.data2x, asset.size2x));
    }

    faderLookAndFeel = new VolumeSliderLookAndFeel (this);
    setUpFader (midFader);
    setUpFader (sideFader);

    const auto& knob = editorImages[knobAsset];
    const auto knobImage = decode (knob.data, knob.size);
    const auto knobImage2x = decode (knob.data2x, knob.size2x);

    for (auto* k : { &midKnob, &sideKnob })
    {
        addAndMakeVisible (*k);
        k->knobImage = knobImage;
        k->knobImage2x = knobImage2x;
    }

    midKnob.addMouseListener (&midFader, true);
    sideKnob.addMouseListener (&sideFader, true);

    graphicalLookAndFeel = new GraphicalMSLookAndFeel();
    setUpGraphicalSlider (midGraphicalSlider, juce::Slider::LinearVertical);
    setUpGraphicalSlider (plusSideGraphicalSlider, juce::Slider::LinearHorizontal);
    plusSideGraphicalSlider.setValue (1.0, juce::dontSendNotification);
    setUpGraphicalSlider (minusSideGraphicalSlider, juce::Slider::LinearHorizontal);

    // The Mid fader and the Mid handle of the pattern display hold one value between them.
    const juce::Value sharedMidValue (juce::var (0.0));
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
        meter->ledImages = &ledImageList;
        meter->ledImages2x = &ledImageList2x;
        meter->addMouseListener (this, true);
    }

    outputMeterL.setTitle ("Left output");
    outputMeterR.setTitle ("Right output");

    const auto& entryBox = editorImages[entryBoxAsset];
    textBoxLookAndFeel = new FaderMSTextBoxLookAndFeel (decode (entryBox.data, entryBox.size),
                                                        decode (entryBox.data2x, entryBox.size2x));
    setUpTextBox (midTextBox);
    setUpTextBox (sideTextBox);

    midFader.setTitle ("Mid level");
    sideFader.setTitle ("Side level");
    midTextBox.setTitle ("Mid level");
    sideTextBox.setTitle ("Side level");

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

    setSize (audioProcessor.uiWidth.load (std::memory_order_relaxed),
             audioProcessor.uiHeight.load (std::memory_order_relaxed));

    // A click on the bare background takes the keyboard focus away from an entry box.
    setWantsKeyboardFocus (true);

    startTimer (refreshIntervalMs);
}

JuceDemoPluginAudioProcessorEditor::~JuceDemoPluginAudioProcessorEditor()
{
    // A look-and-feel goes only once no component refers to it any more.
    if (faderLookAndFeel != nullptr)
    {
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
    fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 90, 20);
    fader.addListener (this);
    fader.addMouseListener (this, true);
    fader.setRange (0.0, 1.0, faderInterval);
    fader.setLookAndFeel (faderLookAndFeel);
}

void JuceDemoPluginAudioProcessorEditor::setUpGraphicalSlider (juce::Slider& slider, juce::Slider::SliderStyle style)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 90, 20);
    slider.addListener (this);
    slider.setRange (0.0, 1.0, faderInterval);
    slider.setLookAndFeel (graphicalLookAndFeel);
}

void JuceDemoPluginAudioProcessorEditor::setUpTextBox (TervaneTextEditor& box)
{
    addAndMakeVisible (box);
    box.setLookAndFeel (textBoxLookAndFeel);
    box.setInputRestrictions (6, "1234567890+-.");
    box.setFont (typeface.font (entryBoxFontHeight));
    box.addListener (this);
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

    audioProcessor.uiWidth.store (getWidth(), std::memory_order_relaxed);
    audioProcessor.uiHeight.store (getHeight(), std::memory_order_relaxed);
}

void JuceDemoPluginAudioProcessorEditor::buttonClicked (juce::Button*) {}

//==============================================================================
void JuceDemoPluginAudioProcessorEditor::applyUserLevel (int parameterIndex, double value)
{
    auto& field = parameterIndex == tervane::midParameterIndex ? audioProcessor.parameters.midValue
                                                               : audioProcessor.parameters.sideValue;
    field.store (value, std::memory_order_relaxed);
    audioProcessor.getParameters()[parameterIndex]->setValueNotifyingHost ((float) value);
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
    return new JuceDemoPluginAudioProcessorEditor (&processor);
}
