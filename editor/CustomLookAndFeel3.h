#pragma once

#include "editor/FilmStripKnobLook.h"

// The film-strip look of the ratio knob: 5 frames of 100 x 100, one per whole step.
class CustomLookAndFeel3 : public FilmStripKnobLook
{
public:
    // Decodes the embedded strip.
    CustomLookAndFeel3();
    // Draws from the given strip instead of the embedded one.
    explicit CustomLookAndFeel3 (juce::Image strip);

    static constexpr int frameSize = 100;
    static constexpr double frameMultiplier = 4.0;   // the strip's last frame index

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3)
};
