#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the five knob looks share: a rotary slider drawn as one frame of a vertical film strip,
// copied 1:1 to the drawing origin (the editor scales its children, not the looks). The frame
// comes from the knob's linear proportion, rounded up; a look may bend that proportion first.
class FilmStripKnobLook : public juce::LookAndFeel_V4
{
public:
    FilmStripKnobLook (juce::Image strip, int frameSize, double frameMultiplier);
    ~FilmStripKnobLook() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

protected:
    // The proportion of the strip to show for a linear proportion of the slider's range.
    virtual double stripProportion (double linearProportion, double minimum, double maximum) const;

private:
    juce::Image knobStrip;
    const int frameSize;
    const double frameMultiplier;   // the strip's last frame index

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnobLook)
};
