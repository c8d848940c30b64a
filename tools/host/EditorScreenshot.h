#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Opens a hosted plug-in's editor in a real window on the X display and reads back what the
// screen shows there: for the host's --screenshot and for the tests that look at the editor.
namespace EditorScreenshot
{
    // Runs the host's message loop (which also drives the plug-in's timers and X events).
    void pump (int milliseconds);

    // Pumps until the condition holds or the time is up; returns the condition's last answer.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

    // Puts the component on the desktop as a window of its own at the given screen position and
    // waits until it shows.
    bool showOnDesktop (juce::Component& component, juce::Point<int> topLeft);

    // What the screen shows in this area, whoever drew it; a null image with a reason on failure.
    juce::Image grabScreen (juce::Rectangle<int> screenArea, juce::String& error);

    // What the screen shows where the component is, once two grabs in a row agree.
    juce::Image grabSettled (juce::Component& component, juce::String& error);

    // Opens the plug-in's editor, sizes it to scale x its design width (0 keeps the size the
    // plug-in opens at), grabs it and writes a PNG. The editor is given back its opening size
    // before it closes, so the scale the plug-in remembers stays the user's.
    bool capture (juce::AudioPluginInstance& plugin, double scale, const juce::File& png, juce::String& error);

    // The editor's design width, the width at scale 1.
    inline constexpr int designWidth = 1100;
    inline constexpr int designHeight = 790;

    // The scales the editor can be shown at, as its own resizing allows.
    inline constexpr double smallestScale = 0.5;
    inline constexpr double largestScale = 1.5;
}
