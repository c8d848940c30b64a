#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The film-strip look of the output-gain knob: 129 frames of 100 x 100, skewed so that -9.7 dB
// sits at the middle of the travel.
// Copies one frame, picked from the knob's linear proportion, 1:1 to the drawing origin.
class CustomLookAndFeel2 : public juce::LookAndFeel_V4
{
public:
    // Decodes the embedded strip.
    CustomLookAndFeel2();
    // Draws from the given strip instead of the embedded one.
    explicit CustomLookAndFeel2 (juce::Image strip);
    ~CustomLookAndFeel2() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    static constexpr int frameSize = 100;
    static constexpr double frameMultiplier = 128.0;   // the strip's last frame index
    // The value drawn at the middle of the travel.
    static constexpr double middleValue = -9.7;

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2)
};
