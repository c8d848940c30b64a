/*
 * Draws the frame of a vertical strip chosen by a juce::Value holding 0 to 1, repainting on each
 * change. The destructor removes the listener the constructor added.
 */
#include "editor/FilmStripDisplay.h"

FilmStripDisplay::FilmStripDisplay (juce::Image imageToShow, int numFramesInImage)
    : image (std::move (imageToShow)), numFrames (numFramesInImage)
{
    value.addListener (this);
}

FilmStripDisplay::~FilmStripDisplay()
{
    value.removeListener (this);
}

void FilmStripDisplay::valueChanged (juce::Value&)
{
    repaint();
}

void FilmStripDisplay::paint (juce::Graphics& g)
{
    if (numFrames <= 0 || ! image.isValid())
        return;

    const int frameHeight = image.getHeight() / numFrames;

    if (frameHeight <= 0)
        return;

    // An unset value reads as 0, the top frame.
    const float proportion = range.convertTo0to1 ((float) value.getValue());
    // With 10 frames, 0.5 gives frame 5, while 0.96 rounds to 10 and is clamped to frame 9.
    const int frame = juce::jlimit (0, numFrames - 1, juce::roundToInt ((float) numFrames * proportion));

    g.drawImage (image,
                 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, image.getWidth(), frameHeight,
                 false);
}
