#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Placeholder until the machine models land: passes audio untouched.
class TapeMachineBank
{
public:
    void setOversamplingIndex (int) {}
    void setSolverMode (int) {}
    void selectMachine (int, int) {}
    void prepare (double, int) {}
    void process (juce::AudioBuffer<float>&) {}
    int getLatencySamples() const { return 0; }
};
