/*
 * Builds the knob look from the embedded 129-frame strip of 167-pixel frames, or from a given
 * strip, handing frame size and last-frame index to the base.
 */
#include "editor/CustomLookAndFeel2b.h"

#include "resources/EmbeddedResources.h"

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : CustomLookAndFeel2b (juce::ImageCache::getFromMemory (EmbeddedResources::Vorlund_main_knob_167x167_129_frames_png,
                                                            EmbeddedResources::Vorlund_main_knob_167x167_129_frames_pngSize))
{
}

CustomLookAndFeel2b::CustomLookAndFeel2b (juce::Image strip)
    : FilmStripKnobLook (std::move (strip), frameSize, frameMultiplier)
{
}
