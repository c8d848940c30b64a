#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tooltip look: a dark, slightly translucent box with a faint light outline and white text,
// placed below and to the left of the mouse.
class CustomLookAndFeelTT : public juce::LookAndFeel_V2
{
public:
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    static constexpr float measureFontHeight = 16.0f;
    static constexpr float drawFontHeight = 18.0f;
    static constexpr int singleLineLimit = 255;      // tips measuring this much or more wrap
    static constexpr int maxLayoutHeight = 180;
    static constexpr int padding = 20;
    static constexpr int offsetLeft = 50;
    static constexpr int offsetDown = 50;
};
