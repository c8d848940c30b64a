#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A momentary push button drawn from a two-state image (resting above, pressed below). The
// state is stretched into the button's top half; the lower half is left empty but clickable.
class RetroCircuitSimpleButton : public juce::Button
{
public:
    explicit RetroCircuitSimpleButton (const juce::String& name);
    ~RetroCircuitSimpleButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Assigned by the owner before the button is shown; null draws nothing.
    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetroCircuitSimpleButton)
};
