/*
 * Builds the knob look from the embedded 6-frame strip of 167-pixel frames, or from a given strip,
 * handing frame size and last-frame index to the base.
 */
#include "editor/CustomLookAndFeel4.h"

#include "resources/EmbeddedResources.h"

CustomLookAndFeel4::CustomLookAndFeel4()
    : CustomLookAndFeel4 (juce::ImageCache::getFromMemory (EmbeddedResources::Vorlund_main_knob_167x167_6_frames_png,
                                                           EmbeddedResources::Vorlund_main_knob_167x167_6_frames_pngSize))
{
}

CustomLookAndFeel4::CustomLookAndFeel4 (juce::Image strip)
    : FilmStripKnobLook (std::move (strip), frameSize, frameMultiplier)
{
}
