#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// A gain whose changes glide at a constant rate in decibels. Two of them that move in opposite
// directions by the same amount (a drive and the gain that undoes it) glide over the same time,
// so their product stays put, where two linear ramps would swell in between.
//
// A glide takes a fixed time, or longer where that would be faster than a rate limit. Whatever
// lies between the two gains delays the signal, and the second gain then undoes a drive that the
// signal passing it was given that much earlier: the product the signal sees is off by the rate
// times that delay, so the rate is what bounds the swell.
//
// A glide that starts from silence has no decibel value to start from, so it fades in linearly
// over the fixed time. Once a glide ends the gain is exactly its target.
class DecibelGlideGain
{
public:
    // Jumps to the current target: no glide runs across a preparation.
    void prepare (double sampleRate, double glideSeconds, double maxDecibelsPerSecond) noexcept
    {
        samplesPerDecibel = sampleRate / maxDecibelsPerSecond;
        glideLength = static_cast<int> (std::floor (glideSeconds * sampleRate));
        current = target;
        remaining = 0;
    }

    // Stands on the target at once, dropping a glide under way.
    void reset() noexcept
    {
        current = target;
        remaining = 0;
    }

    void setGainLinear (float newTarget) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;

        if (glideLength <= 0)
        {
            current = target;
            remaining = 0;
            return;
        }

        const auto from = static_cast<double> (current);
        const auto to = static_cast<double> (target);
        geometric = from > 0.0 && to > 0.0;
        position = from;

        if (geometric)
        {
            // Rounded to a thousandth of a decibel, so that the two gains of a pair, whose steps
            // differ only by rounding, agree on the length.
            const auto decibels = std::round (std::abs (20.0 * std::log10 (to / from)) * 1000.0) / 1000.0;
            remaining = std::max (glideLength, static_cast<int> (std::ceil (decibels * samplesPerDecibel)));
            step = std::exp (std::log (to / from) / remaining);
        }
        else
        {
            remaining = glideLength;
            step = (to - from) / remaining;
        }
    }

    // Applies the gain to every channel of the buffer in place.
    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const int n = buffer.getNumSamples();
        const int channels = buffer.getNumChannels();
        int i = 0;

        for (; i < n && remaining > 0; ++i)
        {
            const float gain = nextGlideValue();

            for (int ch = 0; ch < channels; ++ch)
                buffer.getWritePointer (ch)[i] *= gain;
        }

        if (i < n)
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, i), target, n - i);
    }

private:
    float nextGlideValue() noexcept
    {
        if (--remaining <= 0)
        {
            current = target;
            return target;
        }

        position = geometric ? position * step : position + step;
        current = static_cast<float> (position);
        return current;
    }

    float target = 0.0f, current = 0.0f;
    double position = 0.0, step = 0.0, samplesPerDecibel = 0.0;
    int glideLength = 0, remaining = 0;
    bool geometric = false;
};
