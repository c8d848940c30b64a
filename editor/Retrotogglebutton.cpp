/*
 * Paints the toggle as the upper or lower half of its image, picked by getToggleState, unscaled
 * whatever the button's bounds.
 */
#include "editor/Retrotogglebutton.h"

Retrotogglebutton::Retrotogglebutton (const juce::String& name)
    : juce::ToggleButton (name)
{
}

Retrotogglebutton::~Retrotogglebutton() = default;

void Retrotogglebutton::paintButton (juce::Graphics& g, bool /*shouldDrawButtonAsHighlighted*/, bool /*shouldDrawButtonAsDown*/)
{
    const int halfHeight = image.getHeight() / 2;

    if (halfHeight <= 0)
        return;

    // On shows the lower half; off, the upper.
    const int sourceY = getToggleState() ? halfHeight : 0;

    g.drawImage (image,
                 0, 0, image.getWidth(), halfHeight,
                 0, sourceY, image.getWidth(), halfHeight,
                 false);
}
