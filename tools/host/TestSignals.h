#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Signals the host renders when it is given no input file.
namespace TestSignals
{
    // How many frames a signal of this length has at the rate.
    juce::int64 lengthInFrames (double sampleRate, double seconds);

    // A short groove: kick, snare and hats over a bass line and a pad, in stereo. Each call to
    // render continues where the last one ended, so a render of any length holds one block.
    class Groove
    {
    public:
        explicit Groove (double sampleRate);

        // Writes the next frames into the first two channels of the destination.
        void render (juce::AudioBuffer<float>& destination, int numFrames);

    private:
        double sampleRate;
        juce::int64 position = 0;
        juce::Random noise { 1234 };
        double bassPhase = 0.0, padPhase1 = 0.0, padPhase2 = 0.0;
    };

    // A sine at a level in dBFS on every channel, continued from call to call as the groove is.
    class Sine
    {
    public:
        Sine (double sampleRate, double frequency, float levelDecibels);

        void render (juce::AudioBuffer<float>& destination, int numFrames);

    private:
        double sampleRate, frequency, amplitude;
        juce::int64 position = 0;
    };

    // The groove and the sine as whole buffers.
    juce::AudioBuffer<float> demoGroove (double sampleRate, double seconds);

    juce::AudioBuffer<float> sine (double sampleRate, double seconds, double frequency, float levelDecibels,
                                   int numChannels = 2);
}
