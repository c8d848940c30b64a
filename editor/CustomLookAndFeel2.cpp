#include "editor/CustomLookAndFeel2.h"

#include "resources/EmbeddedResources.h"

#include <cmath>

CustomLookAndFeel2::CustomLookAndFeel2()
{
    knobStrip = juce::ImageCache::getFromMemory (EmbeddedResources::Vorlund_secondary_knob_100x100_129_frames_png,
                                                 EmbeddedResources::Vorlund_secondary_knob_100x100_129_frames_pngSize);
}

CustomLookAndFeel2::CustomLookAndFeel2 (juce::Image strip)
    : knobStrip (std::move (strip))
{
}

CustomLookAndFeel2::~CustomLookAndFeel2() = default;

void CustomLookAndFeel2::drawRotarySlider (juce::Graphics& g, int x, int y, int /*width*/, int /*height*/,
                                           float /*sliderPosProportional*/, float /*rotaryStartAngle*/, float /*rotaryEndAngle*/,
                                           juce::Slider& slider)
{
    if (! knobStrip.isValid())
        return;

    // The proportion is linear in the value, whatever skew the slider's range carries.
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    const double proportion = (slider.getValue() - minimum) / (maximum - minimum);

    // The exponent that maps middleValue onto a proportion of one half: a^e = 0.5 for
    // e = -ln 2 / ln a, recomputed from the current range at every draw. It passes through single
    // precision on purpose: that puts -9.7 itself on frame 65, just past the middle, as the strip
    // was drawn for. Rounded up, not to nearest: only the exact minimum shows the resting frame.
    const double a = (middleValue - minimum) / (maximum - minimum);
    const double exponent = (double) (float) (-0.6931471805599453 / std::log (a));
    const double frame = std::ceil (std::pow (proportion, exponent) * frameMultiplier);

    // An empty range gives no number, and a value outside the range no frame of the strip:
    // both draw nothing, as a source rectangle outside the strip would.
    if (! (frame >= 0.0 && frame <= frameMultiplier))
        return;

    const int frameIndex = (int) frame;

    g.drawImage (knobStrip,
                 x, y, frameSize, frameSize,
                 0, frameIndex * frameSize, frameSize, frameSize,
                 false);
}
