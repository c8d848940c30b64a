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
    startTimerHz (repaintHz);
}

void FilmStripComponent::timerCallback()
{
    // No change detection: the watched float has no change signal, and one frame copy is cheap.
    repaint();
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    g.setOpacity (opacity);

    if (source == nullptr)
        return;

    // One plain load: the audio thread writes this float, and a value one repaint old is fine.
    // The audio thread stores the value atomically; a relaxed atomic load is the same plain load
    // on every platform we build for, without the data race.
    const float value = std::atomic_ref<float> (const_cast<float&> (*source)).load (std::memory_order_relaxed);

    if (numFrames <= 0 || ! image.isValid())
        return;

    const int frameHeight = image.getHeight() / numFrames;

    if (frameHeight <= 0)
        return;

    // N x value, not (N - 1) x value: values of 1 and above all land on the last frame.
    const int frame = juce::jlimit (0, numFrames - 1, juce::roundToInt ((float) numFrames * value));

    g.drawImage (image,
                 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, image.getWidth(), frameHeight,
                 false);
}
