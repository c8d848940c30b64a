#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A film strip and its frame count, able to draw one frame into any area. Kept with the
// widget set for looks that want a strip without a component; the editor does not use it.
struct FilmStripImage
{
    void setImage (juce::Image newImage, int newNumFrames);

    // Draws the given frame, which is not limited to the strip's frames.
    void drawFrame (int frame, juce::Graphics& g, juce::Rectangle<int> area) const;

    // Draws frame round(N x proportion), limited to 0 .. N - 1.
    void drawAtProportion (float proportion, juce::Graphics& g, juce::Rectangle<int> area) const;

    int getNumFrames() const noexcept { return numFrames; }

    juce::Image image;
    int numFrames = 0;
};
