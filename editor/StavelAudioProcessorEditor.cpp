/*
 * Builds the plug-in window from fixed design tables: knob rows, design rectangles and embedded
 * images feed createKnobs and createButtons, and createAttachments then binds the knobs, switches,
 * lamps and oversampling box to the processor's parameter state. Every child exists before
 * applyStoredSize calls setSize, whose resized() places each one at its design rectangle under one
 * scale transform and writes the ratio back to the settings file. The destructor detaches each
 * look before the members that hold them are destroyed.
 */
#include "editor/StavelAudioProcessorEditor.h"

#include <cmath>

#include "resources/EmbeddedResources.h"

namespace
{
    // Picks which of the five knob looks draws a knob; knobLook maps each value to a look member.
    enum class KnobLook { standard, outputGain, large, ratio, steps };

    // One knob's row: component name, bound parameter, look, rectangle in the 1100 x 790 design,
    // and the height passed to setTextBoxStyle.
    struct KnobInfo
    {
        const char* componentName;
        const char* parameterId;
        KnobLook look;
        juce::Rectangle<int> bounds;
        int textBoxHeight;
    };

    // The order of the knobs in knobSliders and knobAttachments. The component names keep the
    // panel's historical mixed case; the parameter IDs are what hosts and presets know.
    const std::array<KnobInfo, StavelAudioProcessorEditor::numKnobs> knobInfos { {
        { "Knob1",  "knob1",  KnobLook::standard,   { 373, 572, 100, 100 }, 100 },
        { "Knob2",  "knob2",  KnobLook::large,      { 33, 378, 167, 167 },  75 },
        { "knob3",  "knob3",  KnobLook::large,      { 712, 365, 167, 167 }, 100 },
        { "Knob4",  "knob4",  KnobLook::standard,   { 790, 558, 100, 100 }, 100 },
        { "knob5",  "knob5",  KnobLook::large,      { 828, 207, 167, 167 }, 100 },
        { "knob6",  "knob6",  KnobLook::large,      { 901, 378, 167, 167 }, 100 },
        { "Knob7",  "knob7",  KnobLook::standard,   { 500, 585, 100, 100 }, 100 },
        { "Knob8",  "knob8",  KnobLook::outputGain, { 626, 572, 100, 100 }, 100 },
        { "Knob9",  "knob9",  KnobLook::ratio,      { 211, 558, 100, 100 }, 100 },
        { "Knob10", "knob10", KnobLook::steps,      { 108, 207, 167, 167 }, 100 },
        { "Knob11", "knob11", KnobLook::steps,      { 223, 365, 167, 167 }, 100 },
    } };

    // Knobs are stacked in this order, so the low cut (Knob4) lies below knob3 and knob5 over it.
    constexpr std::array<int, StavelAudioProcessorEditor::numKnobs> knobStackingOrder { 0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10 };

    constexpr int textBoxWidth = 100;

    // Slots of switchAttachments: the values 0 to 6 fill numSwitches = 7, whatever order the
    // attachments are made in.
    enum SwitchSlot { powerSlot, compSlot, eqSlot, typeASlot, typeBSlot, typeCSlot, typeDSlot };

    // Design rectangles, scaled by width / 1100 in resized(): at 825 wide the preset box lands at
    // about (182, 554), 184 x 22.5.
    const juce::Rectangle<int> presetBoxBounds { 243, 739, 245, 30 };
    const juce::Rectangle<int> saveButtonBounds { 553, 745, 21, 42 };
    const juce::Rectangle<int> deleteButtonBounds { 631, 745, 21, 42 };
    const juce::Rectangle<int> previousButtonBounds { 481, 744, 21, 42 };
    const juce::Rectangle<int> nextButtonBounds { 503, 744, 21, 42 };
    const juce::Rectangle<int> eqButtonBounds { 729, 266, 49, 52 };
    const juce::Rectangle<int> compButtonBounds { 323, 266, 49, 52 };
    const juce::Rectangle<int> powerButtonBounds { 68, 552, 96, 98 };
    const juce::Rectangle<int> typeAButtonBounds { 387, 510, 100, 78 };
    const juce::Rectangle<int> typeBButtonBounds { 462, 520, 100, 78 };
    const juce::Rectangle<int> typeCButtonBounds { 539, 520, 100, 78 };
    const juce::Rectangle<int> typeDButtonBounds { 613, 510, 100, 78 };
    const juce::Rectangle<int> needleBounds { 425, 235, 250, 126 };
    const juce::Rectangle<int> outputMeterBounds { 495, 355, 110, 110 };
    const juce::Rectangle<int> oversamplingBoxBounds { 833, 744, 75, 21 };

    constexpr int needleFrames = 129;
    const juce::Colour panelFill { 0xff323e44 };

    // ImageCache keys decoded images by their data, so repeated calls for one resource return the
    // cached, shared image instead of decoding again.
    juce::Image embeddedImage (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // The scale applies about the editor's origin, so position and size both scale: at ratio 0.5
    // Knob1's (373, 572) 100 x 100 shows at (186.5, 286), 50 x 50, and clicks follow the
    // transform.
    void placeScaled (juce::Component& child, juce::Rectangle<int> designBounds, float ratio)
    {
        child.setBounds (designBounds);
        child.setTransform (juce::AffineTransform::scale (ratio));
    }

    // The size ratio goes to an XML file shared by all users, saved 3 seconds after the last
    // change, so the many writes of a drag-resize are saved together once it stops.
    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "VorlundV2";
        options.filenameSuffix = "settings";
        options.folderName = {};
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = true;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;
        return options;
    }
}

//==============================================================================
StavelAudioProcessorEditor::StavelAudioProcessorEditor (StavelAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      presetBox (processorToEdit.getPresetManager()),
      vuNeedleStrip (processorToEdit.getMeterValues() + StavelAudioProcessor::gainReductionNeedleIndex, 1.0f),
      // The meter shows the entry after each address it is given: 6 and 8, the output levels.
      outputMeter (processorToEdit.getMeterValues() + StavelAudioProcessor::outputLevelLeftIndex - 1,
                   processorToEdit.getMeterValues() + StavelAudioProcessor::outputLevelRightIndex - 1)
{
    // Replaces the 700 ms delay the window was constructed with.
    tooltipWindow.setMillisecondsBeforeTipAppears (tooltipDelayMilliseconds);
    tooltipWindow.setLookAndFeel (&tooltipLookAndFeel);

    // Knobs are added first, so the needle, meter, preset bar and buttons added later lie on top
    // of them.
    createKnobs();

    vuNeedleStrip.setImage (embeddedImage (EmbeddedResources::Vorlund_VU_needle_294x307_129_frames_png,
                                           EmbeddedResources::Vorlund_VU_needle_294x307_129_frames_pngSize),
                            needleFrames);
    addAndMakeVisible (vuNeedleStrip);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    createButtons();

    // Item IDs start at 1, as a ComboBox treats ID 0 as no selection.
    oversamplingBox.addItemList (processorRef.getOversamplingChoices(), 1);
    addAndMakeVisible (oversamplingBox);
    oversamplingBox.setLookAndFeel (&presetLookAndFeel);

    // Last, so each attachment's first push of its parameter meets a finished, parented control:
    // the lamps' radio group relies on it to settle several lit lamps on the last of them.
    createAttachments();

    // Last, since setSize triggers resized(), which places every child and dereferences each
    // slider in knobSliders.
    applyStoredSize();
}

// Members die in reverse order of declaration, so the attachments, declared after the controls, go
// before any control they drive.
StavelAudioProcessorEditor::~StavelAudioProcessorEditor()
{
    // The looks are members declared before (or, for the preset box, after) the controls that
    // use them, so every control lets go of its look before any look is destroyed.
    for (auto& slider : knobSliders)
        slider->setLookAndFeel (nullptr);

    eqButton.setLookAndFeel (nullptr);
    powerButton.setLookAndFeel (nullptr);
    compButton.setLookAndFeel (nullptr);
    oversamplingBox.setLookAndFeel (nullptr);
    typeAButton.setLookAndFeel (nullptr);
    typeBButton.setLookAndFeel (nullptr);
    typeCButton.setLookAndFeel (nullptr);
    typeDButton.setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);

    // The tooltip look is declared after the window, so it would die first.
    tooltipWindow.setLookAndFeel (nullptr);
}

//==============================================================================
void StavelAudioProcessorEditor::createKnobs()
{
    // Walks the stacking order but stores each slider at its knobInfos index, so knobSliders and
    // knobAttachments stay aligned with the table.
    for (auto index : knobStackingOrder)
    {
        const auto& knob = knobInfos[(size_t) index];
        auto& slider = knobSliders[(size_t) index];

        slider = std::make_unique<juce::Slider> (knob.componentName);
        addAndMakeVisible (*slider);
        // Turned by dragging up or down, not by circling around the knob.
        slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, textBoxWidth, knob.textBoxHeight);
        slider->setLookAndFeel (&knobLook (index));
    }
}

juce::LookAndFeel& StavelAudioProcessorEditor::knobLook (int knobIndex)
{
    // Five looks serve eleven knobs: Knob2, knob3, knob5 and knob6 share customLookAndFeel2b, and
    // Knob10 and Knob11 share customLookAndFeel4.
    switch (knobInfos[(size_t) knobIndex].look)
    {
        case KnobLook::outputGain: return customLookAndFeel2;
        case KnobLook::large:      return customLookAndFeel2b;
        case KnobLook::ratio:      return customLookAndFeel3;
        case KnobLook::steps:      return customLookAndFeel4;
        case KnobLook::standard:   break;
    }

    return customLookAndFeel;
}

void StavelAudioProcessorEditor::createButtons()
{
    using namespace EmbeddedResources;

    // Shared setup of the four preset buttons: image, hand cursor, and a click that calls into
    // presetBox, a member that lives as long as the editor.
    const auto presetButton = [this] (RetroCircuitSimpleButton& button, juce::Image image, std::function<void()> action)
    {
        button.image = image;
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move (action);
        addAndMakeVisible (button);
    };

    presetButton (saveButton, embeddedImage (SAVE_21x21_png, SAVE_21x21_pngSize), [this] { presetBox.saveCurrentPreset(); });
    presetButton (deleteButton, embeddedImage (DEL_21x21_png, DEL_21x21_pngSize), [this] { presetBox.deleteSelectedPreset(); });
    presetButton (previousPresetButton, embeddedImage (BACK_21x21png, BACK_21x21pngSize), [this] { presetBox.selectPreviousPreset(); });
    presetButton (nextPresetButton, embeddedImage (FWD_21x21_png, FWD_21x21_pngSize), [this] { presetBox.selectNextPreset(); });

    // One decoded image for the EQ and compressor switches; copies of a juce::Image share their
    // pixels.
    const auto switchImage = embeddedImage (Vorlund_switch_49x52_png, Vorlund_switch_49x52_pngSize);

    eqButton.image = switchImage;
    addAndMakeVisible (eqButton);
    compButton.image = switchImage;
    addAndMakeVisible (compButton);
    powerButton.image = embeddedImage (Vorlund_power_96x98_png, Vorlund_power_96x98_pngSize);
    powerButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (powerButton);

    const auto lampImage = embeddedImage (Vorlund_lamp_100x78_png, Vorlund_lamp_100x78_pngSize);

    // Each lamp toggles on click and shares radio group 42, so lighting one turns the other three
    // off.
    for (auto* lamp : { &typeAButton, &typeBButton, &typeCButton, &typeDButton })
    {
        lamp->image = lampImage;
        lamp->setClickingTogglesState (true);
        lamp->setRadioGroupId (machineTypeRadioGroup, juce::sendNotification);
        addAndMakeVisible (*lamp);
    }
}

void StavelAudioProcessorEditor::createAttachments()
{
    auto& state = processorRef.getValueTreeState();

    // i indexes knobInfos and knobSliders alike, so each slider meets its own row's parameter.
    for (size_t i = 0; i < knobInfos.size(); ++i)
        knobAttachments[i] = std::make_unique<SliderAttachment> (state, knobInfos[i].parameterId, *knobSliders[i]);

    // Each ID must match the processor's parameter ID exactly, odd case and spaces included.
    switchAttachments[eqSlot] = std::make_unique<ButtonAttachment> (state, "EqP power", eqButton);
    switchAttachments[powerSlot] = std::make_unique<ButtonAttachment> (state, "poweR power", powerButton);
    switchAttachments[compSlot] = std::make_unique<ButtonAttachment> (state, "ComP power", compButton);
    oversamplingAttachment = std::make_unique<ComboBoxAttachment> (state, "os", oversamplingBox);
    switchAttachments[typeASlot] = std::make_unique<ButtonAttachment> (state, "TypeA power", typeAButton);
    switchAttachments[typeBSlot] = std::make_unique<ButtonAttachment> (state, "TypeB power", typeBButton);
    switchAttachments[typeCSlot] = std::make_unique<ButtonAttachment> (state, "TypeC power", typeCButton);
    switchAttachments[typeDSlot] = std::make_unique<ButtonAttachment> (state, "TypeD power", typeDButton);
}

//==============================================================================
double StavelAudioProcessorEditor::usableSizeRatio (double storedRatio) noexcept
{
    // JUCE reads text that is no number as 0; anything that would give a window of no pixels,
    // or one far beyond any screen, opens at the default instead of a degenerate size.
    const auto givesAPixel = storedRatio * designHeight >= 1.0;

    // 0 from unreadable text fails, as 0 x 790 < 1, and gives 0.75; NaN and infinities fail
    // isfinite; 1.2, or even 8.0 (8800 pixels wide), comes back as read.
    if (std::isfinite (storedRatio) && givesAPixel && storedRatio <= largestStoredSizeRatio)
        return storedRatio;

    return defaultSizeRatio;
}

void StavelAudioProcessorEditor::applyStoredSize()
{
    // The storage must be set up before setSize: the resized() it triggers writes the ratio.
    editorProperties.setStorageParameters (settingsOptions());

    // Fixed aspect 1100 / 790 ≈ 1.392, with limits from 550 x 395 to 1650 x 1185.
    if (auto* sizeConstrainer = getConstrainer())
    {
        sizeConstrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);
        sizeConstrainer->setSizeLimits ((int) (designWidth * minimumSizeRatio), (int) (designHeight * minimumSizeRatio),
                                        (int) (designWidth * maximumSizeRatio), (int) (designHeight * maximumSizeRatio));
    }

    auto ratio = defaultSizeRatio;

    // true falls back to the user's settings file when the shared one is read-only; no settings at
    // all keeps 0.75.
    if (auto* settings = editorProperties.getCommonSettings (true))
        ratio = usableSizeRatio (settings->getDoubleValue (sizeRatioKey, defaultSizeRatio));

    setResizable (true, true);
    // Truncates: 0.75 gives 825 x 592, from 592.5.
    setSize ((int) (ratio * (double) designWidth), (int) ((double) designHeight * ratio));
}

//==============================================================================
void StavelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (panelFill);
    g.setColour (juce::Colours::black);

    // The cache decodes the background once; every paint after that only looks it up.
    backgroundImage = embeddedImage (EmbeddedResources::Vorlund_BG_1100x790px_png,
                                     EmbeddedResources::Vorlund_BG_1100x790px_pngSize);
    // Maps the whole 1100 x 790 image onto the editor's current size.
    g.drawImage (backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, designWidth, designHeight);
}

void StavelAudioProcessorEditor::resized()
{
    // The width alone sets the scale: a host that forces another aspect stretches only the
    // background, never the controls.
    const auto ratio = (float) getWidth() / (float) designWidth;

    // Every resize, including the first from setSize, writes the ratio back: 825 wide stores 0.75.
    if (auto* settings = editorProperties.getCommonSettings (true))
        settings->setValue (sizeRatioKey, (double) ratio);

    // The order of placing changes no stacking; that was fixed when the children were added.
    for (auto index : knobStackingOrder)
        placeScaled (*knobSliders[(size_t) index], knobInfos[(size_t) index].bounds, ratio);

    placeScaled (presetBox, presetBoxBounds, ratio);
    placeScaled (saveButton, saveButtonBounds, ratio);
    placeScaled (deleteButton, deleteButtonBounds, ratio);
    placeScaled (previousPresetButton, previousButtonBounds, ratio);
    placeScaled (nextPresetButton, nextButtonBounds, ratio);
    placeScaled (eqButton, eqButtonBounds, ratio);
    placeScaled (powerButton, powerButtonBounds, ratio);
    placeScaled (compButton, compButtonBounds, ratio);
    placeScaled (typeAButton, typeAButtonBounds, ratio);
    placeScaled (typeBButton, typeBButtonBounds, ratio);
    placeScaled (typeCButton, typeCButtonBounds, ratio);
    placeScaled (typeDButton, typeDButtonBounds, ratio);
    placeScaled (vuNeedleStrip, needleBounds, ratio);
    placeScaled (outputMeter, outputMeterBounds, ratio);
    placeScaled (oversamplingBox, oversamplingBoxBounds, ratio);
}
