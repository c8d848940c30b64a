#include "editor/CustomLookAndFeel2.h"

#include "resources/EmbeddedResources.h"

#include <cmath>

CustomLookAndFeel2::CustomLookAndFeel2()
    : CustomLookAndFeel2 (juce::ImageCache::getFromMemory (EmbeddedResources::Vorlund_secondary_knob_100x100_129_frames_png,
                                                           EmbeddedResources::Vorlund_secondary_knob_100x100_129_frames_pngSize))
{
}

CustomLookAndFeel2::CustomLookAndFeel2 (juce::Image strip)
    : FilmStripKnobLook (std::move (strip), frameSize, frameMultiplier)
{
}

double CustomLookAndFeel2::stripProportion (double linearProportion, double minimum, double maximum) const
{
    // The exponent that maps middleValue onto a proportion of one half: a^e = 0.5 for
    // e = -ln 2 / ln a, recomputed from the current range at every draw. It passes through single
    // precision on purpose: that puts -9.7 itself on frame 65, just past the middle, as the strip
    // was drawn for.
    const double a = (middleValue - minimum) / (maximum - minimum);
    const double exponent = (double) (float) (-0.6931471805599453 / std::log (a));
    return std::pow (linearProportion, exponent);
}
