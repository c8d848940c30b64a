#pragma once

#include "dsp/TimeCoefficient.h"

// Follows a signal with one speed while it rises and another while it falls: the compressor's
// gain envelope and the saturation stage's bend follower.
template <typename Sample>
struct BasicAttackReleaseEnvelope
{
    void setSampleRate (Sample newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        attackCoefficient = TimeCoefficient::compute (attackMs, numerator, sampleRate);
        releaseCoefficient = TimeCoefficient::compute (releaseMs, numerator, sampleRate);
    }

    void reset (Sample value) noexcept { envelope = value; }

    Sample process (Sample input) noexcept
    {
        if (input == envelope)
            return input;

        if (input > envelope)
            envelope += (input - envelope) * attackCoefficient;
        else if (input < envelope)
            envelope += (input - envelope) * releaseCoefficient;

        // Neither larger nor smaller: one of them is not a number, and the envelope holds.
        return envelope;
    }

    Sample sampleRate = Sample (44100);
    Sample attackMs = Sample (0);
    Sample releaseMs = Sample (0);
    Sample attackCoefficient = Sample (1);
    Sample releaseCoefficient = Sample (1);
    Sample envelope = Sample (0);
    Sample numerator = Sample (TimeCoefficient::settlingNumerator);
};

using AttackReleaseEnvelope = BasicAttackReleaseEnvelope<float>;
using DoubleAttackReleaseEnvelope = BasicAttackReleaseEnvelope<double>;
