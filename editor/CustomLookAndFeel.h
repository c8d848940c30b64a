#pragma once

#include "editor/FilmStripKnobLook.h"

// The film-strip look of the drive, low-cut and dry/wet knobs: 129 frames of 100 x 100 pixels.
class CustomLookAndFeel : public FilmStripKnobLook
{
public:
    // Decodes the embedded strip.
    CustomLookAndFeel();
    // Draws from the given strip instead of the embedded one.
    explicit CustomLookAndFeel (juce::Image strip);

    static constexpr int frameSize = 100;
    static constexpr double frameMultiplier = 128.0;   // the strip's last frame index

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
