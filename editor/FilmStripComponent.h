#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows one frame of a vertical film strip, picked from a float that another thread keeps
// writing; redraws thirty times a second once it has a strip. Used for the needle and the orbs.
class FilmStripComponent : public juce::Component,
                           public juce::Timer
{
public:
    // source is only read, never owned, and must outlive the component.
    FilmStripComponent (const float* source, float opacity);
    ~FilmStripComponent() override;

    // Takes the strip and its frame count, then starts (or restarts) the 30 Hz repaint.
    void setImage (juce::Image image, int numFrames);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    static constexpr int repaintHz = 30;

private:
    const float* source;
    juce::Image image;
    int numFrames = 0;
    float opacity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
