#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows one frame of a vertical film strip, picked from a float that another thread keeps
// writing; once it has a strip it looks at the float thirty times a second and redraws when the
// frame to show differs from the one on screen. Used for the needle and the orbs.
class FilmStripComponent : public juce::Component,
                           public juce::Timer
{
public:
    // source is only read, never owned, and must outlive the component.
    FilmStripComponent (const float* source, float opacity);
    ~FilmStripComponent() override;

    // Takes the strip and its frame count, then starts (or restarts) the 30 Hz check; the first
    // tick draws the new strip.
    void setImage (juce::Image image, int numFrames);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    static constexpr int repaintHz = 30;

private:
    // The frame for the watched float as it is now, or nothingToShow; reads the float once.
    int currentFrame() const noexcept;

    // Besides frame indices, what shownFrame can hold: no frame can be drawn (no strip, or more
    // frames than rows), nothing painted since the strip came, or more than one frame on screen.
    static constexpr int nothingToShow = -1;
    static constexpr int notPainted = -2;
    static constexpr int mixedFrames = -3;

    const float* source;
    juce::Image image;
    int numFrames = 0;
    float opacity;
    int shownFrame = notPainted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
