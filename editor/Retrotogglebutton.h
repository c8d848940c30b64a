#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An on/off switch drawn from a two-state image (off above, on below) at the image's own size
// in the top-left corner. The picture follows the toggle state only: no hover or pressed look.
class Retrotogglebutton : public juce::ToggleButton
{
public:
    explicit Retrotogglebutton (const juce::String& name);
    ~Retrotogglebutton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Assigned by the owner before the button is shown; null draws nothing.
    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Retrotogglebutton)
};
