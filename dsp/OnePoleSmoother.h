#pragma once

#include "dsp/TimeCoefficient.h"

// Glides a control value (a gain, a ratio, a threshold) towards its target, one step per sample,
// and settles exactly on the target once a step no longer moves it.
template <typename Sample>
class BasicOnePoleSmoother final
{
public:
    BasicOnePoleSmoother (Sample glideTimeMs, Sample timeNumerator, Sample initialValue) noexcept
        : current (initialValue), numerator (timeNumerator)
    {
        setTimeMs (glideTimeMs);
    }

    virtual void setSampleRate (Sample newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        updateCoefficient();
    }

    void setTimeMs (Sample newTimeMs) noexcept
    {
        timeMs = newTimeMs;
        updateCoefficient();
    }

    void updateCoefficient() noexcept
    {
        coefficient = TimeCoefficient::compute (timeMs, numerator, sampleRate);

        // Any value other than current will do: it only has to keep the next step from being
        // mistaken for a stalled glide.
        previous = current != Sample (0) ? -current : Sample (1);
    }

    // Stops the glide where it is told, as if it had always been there.
    void reset (Sample value) noexcept
    {
        current = value;
        previous = current != Sample (0) ? -current : Sample (1);
    }

    Sample next (Sample target) noexcept
    {
        const auto stepped = current + (target - current) * coefficient;

        // Rounding can leave a one-pole glide stuck a hair short of its target. When a step lands
        // on the value the step before started from, the glide has stopped moving: snap it home.
        if (stepped == previous)
        {
            current = target;
            previous = target;
            return target;
        }

        previous = current;
        current = stepped;
        return stepped;
    }

    Sample sampleRate = Sample (44100);
    Sample timeMs = Sample (0);
    Sample coefficient = Sample (1);
    Sample current = Sample (0);
    Sample previous = Sample (1);
    Sample numerator = Sample (TimeCoefficient::settlingNumerator);
};

using OnePoleSmoother = BasicOnePoleSmoother<float>;
using DoubleOnePoleSmoother = BasicOnePoleSmoother<double>;
