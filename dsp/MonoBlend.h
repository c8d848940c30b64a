#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Placeholder until the level classes land.
class MonoBlend
{
public:
    void setAmount (float) {}
    void prepare (float, int) {}
    void process (juce::AudioBuffer<float>&) {}
};
