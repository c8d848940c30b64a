#include "editor/FilmStripImage.h"

void FilmStripImage::setImage (juce::Image newImage, int newNumFrames)
{
    image = std::move (newImage);
    numFrames = newNumFrames;
}

void FilmStripImage::drawFrame (int frame, juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (numFrames <= 0 || ! image.isValid())
        return;

    const int frameHeight = image.getHeight() / numFrames;

    if (frameHeight <= 0)
        return;

    // A frame wholly outside the strip would be clipped to nothing by drawImage anyway; leaving
    // early also keeps frame x frameHeight from overflowing for absurd indices.
    if (frame < 0 || (juce::int64) frame * frameHeight >= image.getHeight())
        return;

    g.drawImage (image,
                 area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 0, frame * frameHeight, image.getWidth(), frameHeight,
                 false);
}

void FilmStripImage::drawAtProportion (float proportion, juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (numFrames <= 0 || ! image.isValid())
        return;

    drawFrame (juce::jlimit (0, numFrames - 1, juce::roundToInt ((float) numFrames * proportion)), g, area);
}
