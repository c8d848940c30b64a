#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <utility>

// Level and delay as a listener would check a machine: a sine's level by its component at the
// sine's own frequency, and the delay by where broadband noise lines up again.
namespace MachineMeasurements
{
    constexpr float sineDecibels = -18.0f;
    constexpr double sineFrequency = 1000.0;

    inline juce::AudioBuffer<float> sine (double sampleRate, int samples, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        const double amplitude = juce::Decibels::decibelsToGain (static_cast<double> (sineDecibels));

        for (int i = 0; i < samples; ++i)
        {
            const auto value = static_cast<float> (
                amplitude * std::sin (juce::MathConstants<double>::twoPi * sineFrequency * i / sampleRate));

            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, value);
        }

        return buffer;
    }

    // White noise, different on each channel, at about -18 dBFS RMS.
    inline juce::AudioBuffer<float> noise (int samples, int channels = 2, int seed = 13)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.22f);

        return buffer;
    }

    // Runs a whole signal through in host-sized blocks and returns the result.
    template <typename ProcessBlock>
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize, ProcessBlock&& processBlock)
    {
        juce::AudioBuffer<float> output (input);
        juce::AudioBuffer<float> block (input.getNumChannels(), blockSize);

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, input.getNumSamples() - start);
            block.setSize (input.getNumChannels(), n, false, false, true);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);

            processBlock (block);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);
        }

        return output;
    }

    // Peak level in dBFS of the test sine's frequency in the last `seconds` of the output, over
    // whole periods, averaged over the channels. Harmonics and noise of the tape do not count.
    inline double sineLevelDecibels (const juce::AudioBuffer<float>& output, double sampleRate, double seconds = 0.05)
    {
        const int periods = static_cast<int> (seconds * sineFrequency);
        const int length = static_cast<int> (std::lround (periods * sampleRate / sineFrequency));
        const int start = output.getNumSamples() - length;
        double power = 0.0;

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
        {
            double re = 0.0, im = 0.0;

            for (int i = 0; i < length; ++i)
            {
                const double phase = juce::MathConstants<double>::twoPi * sineFrequency * (start + i) / sampleRate;
                re += output.getSample (ch, start + i) * std::cos (phase);
                im += output.getSample (ch, start + i) * std::sin (phase);
            }

            const double amplitude = 2.0 * std::hypot (re, im) / length;
            power += amplitude * amplitude;
        }

        return juce::Decibels::gainToDecibels (std::sqrt (power / output.getNumChannels()));
    }

    // The lag (in samples, with a parabola through the highest point) at which the output lines up
    // best with the input, searched from 0 to maxLag over the samples from `start` on.
    inline double delaySamples (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                int start, int maxLag = 48)
    {
        const int length = input.getNumSamples() - start - maxLag;
        std::pair<int, double> best { 0, -1.0e300 };

        const auto correlation = [&] (int lag)
        {
            double sum = 0.0;

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                for (int i = start; i < start + length; ++i)
                    sum += static_cast<double> (input.getSample (ch, i)) * output.getSample (ch, i + lag);

            return sum;
        };

        for (int lag = 0; lag <= maxLag; ++lag)
        {
            const double value = correlation (lag);

            if (value > best.second)
                best = { lag, value };
        }

        if (best.first == 0 || best.first == maxLag)
            return best.first;

        const double before = correlation (best.first - 1);
        const double after = correlation (best.first + 1);
        const double curvature = before - 2.0 * best.second + after;
        const double offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
        return best.first + offset;
    }
}
