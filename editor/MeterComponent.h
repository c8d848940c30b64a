#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/FilmStripComponent.h"

// The pair of green output-level orbs, left and right, each a 129-frame film strip of 55 x 110.
// The meter draws nothing itself; only the orbs show.
class MeterComponent : public juce::Component
{
public:
    // Each side is the address of a pair of consecutive floats; its orb shows the second one.
    // The floats are only read and must outlive the meter.
    MeterComponent (const float* left, const float* right);
    // The same with the given strips in place of the embedded orbs.
    MeterComponent (const float* left, const float* right, juce::Image leftStrip, juce::Image rightStrip);
    ~MeterComponent() override;

    void resized() override;

    static constexpr int numFrames = 129;
    static constexpr int orbWidth = 55;
    static constexpr int orbHeight = 110;

private:
    FilmStripComponent leftOrb;
    FilmStripComponent rightOrb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
