#include "editor/FilmStripKnobLook.h"

#include <cmath>

FilmStripKnobLook::FilmStripKnobLook (juce::Image strip, int size, double multiplier)
    : knobStrip (std::move (strip)), frameSize (size), frameMultiplier (multiplier)
{
}

FilmStripKnobLook::~FilmStripKnobLook() = default;

double FilmStripKnobLook::stripProportion (double linearProportion, double, double) const
{
    return linearProportion;
}

void FilmStripKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int /*width*/, int /*height*/,
                                          float /*sliderPosProportional*/, float /*rotaryStartAngle*/, float /*rotaryEndAngle*/,
                                          juce::Slider& slider)
{
    if (! knobStrip.isValid())
        return;

    // The proportion is linear in the value, whatever skew the slider's range carries.
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    const double proportion = (slider.getValue() - minimum) / (maximum - minimum);

    // Rounded up, not to nearest: only the exact minimum shows the resting frame.
    const double frame = std::ceil (stripProportion (proportion, minimum, maximum) * frameMultiplier);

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
