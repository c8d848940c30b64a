#include "editor/FilmStripComponent.h"

#include <atomic>

FilmStripComponent::FilmStripComponent (const float* sourceToWatch, float opacityToDrawWith)
    : source (sourceToWatch), opacity (opacityToDrawWith)
{
}

FilmStripComponent::~FilmStripComponent() = default;

void FilmStripComponent::setImage (juce::Image newImage, int newNumFrames)
{
    image = std::move (newImage);
    numFrames = newNumFrames;
    shownFrame = notPainted;
    startTimerHz (repaintHz);
}

void FilmStripComponent::timerCallback()
{
    // An open editor with no audio would otherwise redraw its needle and orbs thirty times a
    // second for nothing; the pixels change only when the frame does.
    if (currentFrame() != shownFrame)
        repaint();
}

int FilmStripComponent::currentFrame() const noexcept
{
    if (source == nullptr)
        return nothingToShow;

    // One plain load: the audio thread writes this float, and a value one repaint old is fine.
    // The audio thread stores the value atomically; a relaxed atomic load is the same plain load
    // on every platform we build for, without the data race.
    const float value = std::atomic_ref<float> (const_cast<float&> (*source)).load (std::memory_order_relaxed);

    if (numFrames <= 0 || ! image.isValid() || image.getHeight() / numFrames <= 0)
        return nothingToShow;

    // N x value, not (N - 1) x value: values of 1 and above all land on the last frame.
    return juce::jlimit (0, numFrames - 1, juce::roundToInt ((float) numFrames * value));
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    g.setOpacity (opacity);

    const int frame = currentFrame();

    // A paint that covers only part of the strip (a neighbour's repaint overlapping it) may leave
    // two frames on screen; then the next tick finds a mismatch and repaints the whole strip.
    if (g.getClipBounds().contains (getLocalBounds()))
        shownFrame = frame;
    else if (frame != shownFrame)
        shownFrame = mixedFrames;

    if (frame == nothingToShow)
        return;

    const int frameHeight = image.getHeight() / numFrames;

    g.drawImage (image,
                 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, image.getWidth(), frameHeight,
                 false);
}
