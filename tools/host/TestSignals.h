#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Signals the host renders when it is given no input file.
namespace TestSignals
{
    // A short groove: kick, snare and hats over a bass line and a pad, in stereo.
    juce::AudioBuffer<float> demoGroove (double sampleRate, double seconds);

    // A sine at the given level in dBFS on every channel.
    juce::AudioBuffer<float> sine (double sampleRate, double seconds, double frequency, float levelDecibels,
                                   int numChannels = 2);
}
