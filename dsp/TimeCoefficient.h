#pragma once

#include <cmath>

// The one-pole time rule of the compressor: a time in milliseconds becomes the share of the
// remaining distance that one step covers. Every smoother and envelope of the compressor uses it.
struct TimeCoefficient
{
    // Leaves about 1% of a step after the given time, so the time reads as a settling time. It is
    // deliberately not ln 0.01: the control glides were voiced with this value.
    static constexpr float settlingNumerator = -4.605f;

    // ln 0.367 rounded to single precision: leaves 36.7% after the given time, about one time
    // constant. Attack, release and averaging times are meant this way.
    static constexpr float timeConstantNumerator = -1.0023935f;

    static constexpr float secondsPerMillisecond = 0.001f;

    // The constants are kept in single precision on purpose: the double-precision compressor
    // widens these very values so that both voice their times identically.
    template <typename Sample>
    static Sample compute (Sample timeMs, Sample numerator, Sample sampleRate) noexcept
    {
        // An instant time is spelled out rather than left to a division by zero. Any other time,
        // even a negative one, goes through the formula.
        if (timeMs == Sample (0))
            return Sample (1);

        return Sample (1) - std::exp (numerator / (timeMs * Sample (secondsPerMillisecond) * sampleRate));
    }
};
