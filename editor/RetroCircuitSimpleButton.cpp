/*
 * Paints a push button from one half of its image, upper when resting and lower while pressed,
 * stretched to the button's width; hovering changes nothing.
 */
#include "editor/RetroCircuitSimpleButton.h"

RetroCircuitSimpleButton::RetroCircuitSimpleButton (const juce::String& name)
    : juce::Button (name)
{
}

RetroCircuitSimpleButton::~RetroCircuitSimpleButton() = default;

void RetroCircuitSimpleButton::paintButton (juce::Graphics& g, bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
{
    const int halfHeight = image.getHeight() / 2;

    // An empty image, or one under 2 pixels tall, has no halves to draw.
    if (halfHeight <= 0)
        return;

    const int sourceY = shouldDrawButtonAsDown ? halfHeight : 0;

    g.drawImage (image,
                 0, 0, getWidth(), getHeight() / 2,
                 0, sourceY, image.getWidth(), halfHeight,
                 false);
}
