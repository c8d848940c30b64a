#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "core/StavelAudioProcessor.h"
#include "editor/CustomLookAndFeel.h"
#include "editor/CustomLookAndFeel2.h"
#include "editor/CustomLookAndFeel2b.h"
#include "editor/CustomLookAndFeel3.h"
#include "editor/CustomLookAndFeel4.h"
#include "editor/CustomLookAndFeelTT.h"
#include "editor/FilmStripComponent.h"
#include "editor/MeterComponent.h"
#include "editor/PresetLookAndFeel.h"
#include "editor/RetroCircuitSimpleButton.h"
#include "editor/Retrotogglebutton.h"
#include "presets/PresetBox.h"

// The plug-in's window: eleven film-strip knobs, the switches and machine lamps, the preset bar,
// the oversampling box and the meters over one background, laid out in a fixed 1100 x 790 design
// and shown at any scale from half to one and a half, remembered in a small settings file.
class StavelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit StavelAudioProcessorEditor (StavelAudioProcessor& processorToEdit);
    ~StavelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The design every child rectangle is given in; the editor's width / designWidth is its scale.
    static constexpr int designWidth = 1100;
    static constexpr int designHeight = 790;
    static constexpr double defaultSizeRatio = 0.75;
    static constexpr double minimumSizeRatio = 0.5;
    static constexpr double maximumSizeRatio = 1.5;

    // A hand-edited ratio is honoured as read, but one that gives less than a pixel or a window
    // wider than an 8K display is taken for a damaged file.
    static constexpr double largestStoredSizeRatio = 8.0;

    static constexpr const char* sizeRatioKey = "sizeRatio";
    static constexpr int machineTypeRadioGroup = 42;
    static constexpr int tooltipDelayMilliseconds = 100;
    static constexpr int numKnobs = 11;
    static constexpr int numSwitches = 7;

    // The ratio a stored value opens the editor at.
    static double usableSizeRatio (double storedRatio) noexcept;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    void createKnobs();
    void createButtons();
    void createAttachments();
    void applyStoredSize();
    juce::LookAndFeel& knobLook (int knobIndex);

    juce::Image backgroundImage;
    StavelAudioProcessor& processorRef;
    PresetBox presetBox;

    CustomLookAndFeel customLookAndFeel;
    CustomLookAndFeel2 customLookAndFeel2;
    CustomLookAndFeel2b customLookAndFeel2b;
    CustomLookAndFeel3 customLookAndFeel3;
    CustomLookAndFeel4 customLookAndFeel4;
    PresetLookAndFeel presetLookAndFeel;

    RetroCircuitSimpleButton saveButton { "Save Button" };
    RetroCircuitSimpleButton deleteButton { "Delete Button" };
    RetroCircuitSimpleButton previousPresetButton { "Previous Preset Button" };
    RetroCircuitSimpleButton nextPresetButton { "Next Preset Button" };
    Retrotogglebutton powerButton { "poweR Button" };
    Retrotogglebutton compButton { "ComP Button" };
    Retrotogglebutton eqButton { "EqP Button" };
    Retrotogglebutton typeAButton { "TypeA Button" };
    Retrotogglebutton typeBButton { "TypeB Button" };
    Retrotogglebutton typeCButton { "TypeC Button" };
    Retrotogglebutton typeDButton { "TypeD Button" };

    juce::ComboBox oversamplingBox;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    CustomLookAndFeelTT tooltipLookAndFeel;

    std::array<std::unique_ptr<juce::Slider>, numKnobs> knobSliders;
    std::array<std::unique_ptr<SliderAttachment>, numKnobs> knobAttachments;
    std::array<std::unique_ptr<ButtonAttachment>, numSwitches> switchAttachments;
    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;

    FilmStripComponent vuNeedleStrip;
    MeterComponent outputMeter;
    juce::ApplicationProperties editorProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StavelAudioProcessorEditor)
};
