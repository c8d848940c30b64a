/*
 * Synthesizes repeatable test audio: a 96 BPM stereo groove and a sine at a fixed level. Each
 * generator keeps a frame position that advances with every rendered frame. The groove also keeps
 * oscillator phases and a noise source with a fixed seed. Because this state carries over,
 * successive render calls continue one unbroken signal. demoGroove and sine size a buffer with
 * lengthInFrames and fill it in a single render.
 */
#include "tools/host/TestSignals.h"

#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double tempo = 96.0;

    // Equal temperament with note 69 at 440 Hz, so note 36 gives 440 * 2^(-33/12) ≈ 65.4 Hz.
    double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
}

namespace TestSignals
{
    juce::int64 lengthInFrames (double sampleRate, double seconds)
    {
        // Truncates any fractional frame: 44100 Hz for 1.00001 s gives 44100.441, which becomes
        // 44100.
        return static_cast<juce::int64> (sampleRate * seconds);
    }

    Groove::Groove (double rate) : sampleRate (rate) {}

    void Groove::render (juce::AudioBuffer<float>& destination, int numFrames)
    {
        const double beat = 60.0 / tempo;
        // One note per beat. A beat lasts 0.625 s, so the line repeats every eight beats, which is
        // 5 s.
        const int bassLine[] = { 36, 36, 43, 36, 39, 36, 41, 43 };

        // The destination must have at least two channels.
        auto* left = destination.getWritePointer (0);
        auto* right = destination.getWritePointer (1);

        for (int frame = 0; frame < numFrames; ++frame, ++position)
        {
            // Time comes from the running position, not from frame, so block boundaries leave no
            // seam. At 48 kHz, position 30000 gives t = 0.625, beatPosition 1.0, inBeat 0 and
            // beatIndex 1, which is the start of a snare.
            const double t = static_cast<double> (position) / sampleRate;
            const double beatPosition = t / beat;
            const double inBeat = (beatPosition - std::floor (beatPosition)) * beat;
            const auto beatIndex = static_cast<juce::int64> (beatPosition);
            const double eighth = beat * 0.5;
            const double inEighth = std::fmod (t, eighth);

            // Kick on every beat: a falling sine with a fast decay.
            const double kickFrequency = 45.0 + 110.0 * std::exp (-inBeat * 30.0);
            const double kick = std::sin (twoPi * kickFrequency * inBeat) * std::exp (-inBeat * 9.0);

            // Snare on beats 2 and 4: noise and a body tone.
            double snare = 0.0;
            // Odd indices, counted from 0, are the second and fourth beats of each bar.
            if (beatIndex % 2 == 1)
                snare = (noise.nextFloat() * 2.0 - 1.0) * std::exp (-inBeat * 22.0) * 0.5
                      + std::sin (twoPi * 190.0 * inBeat) * std::exp (-inBeat * 30.0) * 0.3;

            // Closed hats on every eighth: short bright noise.
            const double hat = (noise.nextFloat() * 2.0 - 1.0) * std::exp (-inEighth * 90.0) * 0.12;

            // Bass: one note per beat, a soft square-ish tone.
            const double bassHz = midiToHz (bassLine[beatIndex % 8]);
            // The phase accumulates rather than being taken from t, so the waveform stays
            // continuous when the pitch changes at each beat.
            bassPhase += bassHz / sampleRate;
            const double bassTone = std::sin (twoPi * bassPhase) + 0.3 * std::sin (3.0 * twoPi * bassPhase);
            // The first factor starts at zero at each beat and rises within a few milliseconds;
            // the second fades the note over the beat.
            const double bass = bassTone * 0.35 * (1.0 - std::exp (-inBeat * 200.0)) * std::exp (-inBeat * 1.5);

            // A quiet pad, detuned between the channels.
            padPhase1 += midiToHz (60) / sampleRate;
            // The fifth is detuned by 0.3%. The pad is added to the left channel and half of it is
            // subtracted from the right, which makes the channels differ.
            padPhase2 += midiToHz (67) * 1.003 / sampleRate;
            const double pad = 0.05 * (std::sin (twoPi * padPhase1) + std::sin (twoPi * padPhase2));

            const double centre = 0.6 * kick + snare + bass;
            // Halving leaves headroom where the kick, snare and bass coincide.
            left[frame] = static_cast<float> (0.5 * (centre + hat * 1.2 + pad));
            right[frame] = static_cast<float> (0.5 * (centre + hat * 0.8 - pad * 0.5));
        }
    }

    // The level is converted once. For example, -6 dBFS gives a gain of about 0.501.
    Sine::Sine (double rate, double frequencyHz, float levelDecibels)
        : sampleRate (rate),
          frequency (frequencyHz),
          amplitude (juce::Decibels::decibelsToGain (static_cast<double> (levelDecibels)))
    {
    }

    void Sine::render (juce::AudioBuffer<float>& destination, int numFrames)
    {
        for (int frame = 0; frame < numFrames; ++frame, ++position)
        {
            const auto value = static_cast<float> (amplitude * std::sin (twoPi * frequency
                                                                          * static_cast<double> (position) / sampleRate));

            // Every channel receives the same sample.
            for (int ch = 0; ch < destination.getNumChannels(); ++ch)
                destination.setSample (ch, frame, value);
        }
    }

    juce::AudioBuffer<float> demoGroove (double sampleRate, double seconds)
    {
        const auto length = static_cast<int> (lengthInFrames (sampleRate, seconds));
        juce::AudioBuffer<float> out (2, length);
        // A fresh generator starts at position 0 and fills the whole buffer in one call.
        Groove (sampleRate).render (out, length);
        return out;
    }

    juce::AudioBuffer<float> sine (double sampleRate, double seconds, double frequency, float levelDecibels,
                                   int numChannels)
    {
        const auto length = static_cast<int> (lengthInFrames (sampleRate, seconds));
        juce::AudioBuffer<float> out (numChannels, length);
        Sine (sampleRate, frequency, levelDecibels).render (out, length);
        return out;
    }
}
