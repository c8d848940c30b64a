#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "tests/support/TemporaryHome.h"

// Every test binary runs with HOME and the XDG folders inside a fresh temporary folder,
// so presets and settings never touch the real ones, and with JUCE's message manager alive.
int main (int argc, char** argv)
{
    TemporaryHome::install();
    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    TemporaryHome::remove();
    return result;
}
