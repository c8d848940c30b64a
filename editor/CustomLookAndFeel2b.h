#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The film-strip look of the threshold and the three equaliser gain knobs: 129 frames of 167 x 167.
// Copies one frame, picked from the knob's linear proportion, 1:1 to the drawing origin.
class CustomLookAndFeel2b : public juce::LookAndFeel_V4
{
public:
    // Decodes the embedded strip.
    CustomLookAndFeel2b();
    // Draws from the given strip instead of the embedded one.
    explicit CustomLookAndFeel2b (juce::Image strip);
    ~CustomLookAndFeel2b() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    static constexpr int frameSize = 167;
    static constexpr double frameMultiplier = 128.0;   // the strip's last frame index

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2b)
};
