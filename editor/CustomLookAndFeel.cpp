/*
 * Builds the knob look from the embedded 129-frame strip of 100-pixel frames, or from a given
 * strip, handing frame size and last-frame index to the base.
 */
#include "editor/CustomLookAndFeel.h"

#include "resources/EmbeddedResources.h"

CustomLookAndFeel::CustomLookAndFeel()
    : CustomLookAndFeel (juce::ImageCache::getFromMemory (EmbeddedResources::Vorlund_secondary_knob_100x100_129_frames_png,
                                                          EmbeddedResources::Vorlund_secondary_knob_100x100_129_frames_pngSize))
{
}

CustomLookAndFeel::CustomLookAndFeel (juce::Image strip)
    : FilmStripKnobLook (std::move (strip), frameSize, frameMultiplier)
{
}
