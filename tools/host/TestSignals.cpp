#include "tools/host/TestSignals.h"

#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double tempo = 96.0;

    double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
}

namespace TestSignals
{
    juce::AudioBuffer<float> demoGroove (double sampleRate, double seconds)
    {
        const int length = static_cast<int> (sampleRate * seconds);
        juce::AudioBuffer<float> out (2, length);
        out.clear();

        const double beat = 60.0 / tempo;
        const int bassLine[] = { 36, 36, 43, 36, 39, 36, 41, 43 };
        juce::Random noise (1234);

        auto* left = out.getWritePointer (0);
        auto* right = out.getWritePointer (1);

        double bassPhase = 0.0, padPhase1 = 0.0, padPhase2 = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            const double beatPosition = t / beat;
            const double inBeat = (beatPosition - std::floor (beatPosition)) * beat;
            const int beatIndex = static_cast<int> (beatPosition);
            const double eighth = beat * 0.5;
            const double inEighth = std::fmod (t, eighth);

            // Kick on every beat: a falling sine with a fast decay.
            const double kickFrequency = 45.0 + 110.0 * std::exp (-inBeat * 30.0);
            const double kick = std::sin (twoPi * kickFrequency * inBeat) * std::exp (-inBeat * 9.0);

            // Snare on beats 2 and 4: noise and a body tone.
            double snare = 0.0;
            if (beatIndex % 2 == 1)
                snare = (noise.nextFloat() * 2.0 - 1.0) * std::exp (-inBeat * 22.0) * 0.5
                      + std::sin (twoPi * 190.0 * inBeat) * std::exp (-inBeat * 30.0) * 0.3;

            // Closed hats on every eighth: short bright noise.
            const double hat = (noise.nextFloat() * 2.0 - 1.0) * std::exp (-inEighth * 90.0) * 0.12;

            // Bass: one note per beat, a soft square-ish tone.
            const double bassHz = midiToHz (bassLine[beatIndex % 8]);
            bassPhase += bassHz / sampleRate;
            const double bassTone = std::sin (twoPi * bassPhase) + 0.3 * std::sin (3.0 * twoPi * bassPhase);
            const double bass = bassTone * 0.35 * (1.0 - std::exp (-inBeat * 200.0)) * std::exp (-inBeat * 1.5);

            // A quiet pad, detuned between the channels.
            padPhase1 += midiToHz (60) / sampleRate;
            padPhase2 += midiToHz (67) * 1.003 / sampleRate;
            const double pad = 0.05 * (std::sin (twoPi * padPhase1) + std::sin (twoPi * padPhase2));

            const double centre = 0.6 * kick + snare + bass;
            left[i] = static_cast<float> (0.5 * (centre + hat * 1.2 + pad));
            right[i] = static_cast<float> (0.5 * (centre + hat * 0.8 - pad * 0.5));
        }

        return out;
    }

    juce::AudioBuffer<float> sine (double sampleRate, double seconds, double frequency, float levelDecibels,
                                   int numChannels)
    {
        const int length = static_cast<int> (sampleRate * seconds);
        juce::AudioBuffer<float> out (numChannels, length);
        const double amplitude = juce::Decibels::decibelsToGain (static_cast<double> (levelDecibels));

        for (int i = 0; i < length; ++i)
        {
            const auto value = static_cast<float> (amplitude * std::sin (twoPi * frequency * i / sampleRate));

            for (int ch = 0; ch < numChannels; ++ch)
                out.setSample (ch, i, value);
        }

        return out;
    }
}
