#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

// Real mouse input through the X server (xdotool), so clicks travel the whole way a user's do:
// window manager, toolkit, embedded plug-in window and all.
namespace ScreenInput
{
    inline bool run (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;

        if (! process.start (arguments, 0))
            return false;

        return process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
    }

    // count 2 is a double-click: both presses land well inside the toolkit's double-click time.
    inline bool click (juce::Point<int> screenPosition, int count = 1)
    {
        // No --sync: it waits forever when the pointer is already there.
        return run ({ "xdotool", "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y),
                      "sleep", "0.05", "click", "--repeat", juce::String (count), "--delay", "80", "1" });
    }

    // Parks the pointer where it covers nothing the tests look at.
    inline bool moveAway()
    {
        return run ({ "xdotool", "mousemove", "1900", "1260", "sleep", "0.05" });
    }
}
