#include "editor/CustomLookAndFeel4.h"

#include "resources/EmbeddedResources.h"

#include <cmath>

CustomLookAndFeel4::CustomLookAndFeel4()
{
    knobStrip = juce::ImageCache::getFromMemory (EmbeddedResources::Vorlund_main_knob_167x167_6_frames_png,
                                                 EmbeddedResources::Vorlund_main_knob_167x167_6_frames_pngSize);
}

CustomLookAndFeel4::CustomLookAndFeel4 (juce::Image strip)
    : knobStrip (std::move (strip))
{
}

CustomLookAndFeel4::~CustomLookAndFeel4() = default;

void CustomLookAndFeel4::drawRotarySlider (juce::Graphics& g, int x, int y, int /*width*/, int /*height*/,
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
    const double frame = std::ceil (proportion * frameMultiplier);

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
