#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The film-strip look of the ratio knob: 5 frames of 100 x 100, one per whole step.
// Copies one frame, picked from the knob's linear proportion, 1:1 to the drawing origin.
class CustomLookAndFeel3 : public juce::LookAndFeel_V4
{
public:
    // Decodes the embedded strip.
    CustomLookAndFeel3();
    // Draws from the given strip instead of the embedded one.
    explicit CustomLookAndFeel3 (juce::Image strip);
    ~CustomLookAndFeel3() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    static constexpr int frameSize = 100;
    static constexpr double frameMultiplier = 4.0;   // the strip's last frame index

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3)
};
