#pragma once

#include "editor/FilmStripKnobLook.h"

// The film-strip look of the output-gain knob: 129 frames of 100 x 100, skewed so that -9.7 dB
// sits at the middle of the travel.
class CustomLookAndFeel2 : public FilmStripKnobLook
{
public:
    // Decodes the embedded strip.
    CustomLookAndFeel2();
    // Draws from the given strip instead of the embedded one.
    explicit CustomLookAndFeel2 (juce::Image strip);

    static constexpr int frameSize = 100;
    static constexpr double frameMultiplier = 128.0;   // the strip's last frame index

    // The value drawn at the middle of the travel.
    static constexpr double middleValue = -9.7;

protected:
    double stripProportion (double linearProportion, double minimum, double maximum) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2)
};
