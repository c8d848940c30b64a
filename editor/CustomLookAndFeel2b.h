#pragma once

#include "editor/FilmStripKnobLook.h"

// The film-strip look of the threshold and the three equaliser gain knobs: 129 frames of 167 x 167.
class CustomLookAndFeel2b : public FilmStripKnobLook
{
public:
    // Decodes the embedded strip.
    CustomLookAndFeel2b();
    // Draws from the given strip instead of the embedded one.
    explicit CustomLookAndFeel2b (juce::Image strip);

    static constexpr int frameSize = 167;
    static constexpr double frameMultiplier = 128.0;   // the strip's last frame index

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2b)
};
