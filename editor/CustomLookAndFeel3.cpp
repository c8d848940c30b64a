/*
 * Builds the knob look from the embedded 5-frame strip of 100-pixel frames, or from a given strip,
 * handing frame size and last-frame index to the base.
 */
#include "editor/CustomLookAndFeel3.h"

#include "resources/EmbeddedResources.h"

CustomLookAndFeel3::CustomLookAndFeel3()
    : CustomLookAndFeel3 (juce::ImageCache::getFromMemory (EmbeddedResources::Vorlund_secondary_knob_100x100_5_frames_png,
                                                           EmbeddedResources::Vorlund_secondary_knob_100x100_5_frames_pngSize))
{
}

CustomLookAndFeel3::CustomLookAndFeel3 (juce::Image strip)
    : FilmStripKnobLook (std::move (strip), frameSize, frameMultiplier)
{
}
