#pragma once

#include "editor/FilmStripKnobLook.h"

// The film-strip look of the attack and release knobs: 6 frames of 167 x 167, one per whole step.
class CustomLookAndFeel4 : public FilmStripKnobLook
{
public:
    // Decodes the embedded strip.
    CustomLookAndFeel4();
    // Draws from the given strip instead of the embedded one.
    explicit CustomLookAndFeel4 (juce::Image strip);

    static constexpr int frameSize = 167;
    static constexpr double frameMultiplier = 5.0;   // the strip's last frame index

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel4)
};
