#pragma once

#include "dsp/AttackReleaseEnvelope.h"
#include "dsp/OnePoleSmoother.h"

#include <cmath>

// Bends a sample pair through tanh by the ratio its mean level would be bent by, faded in and out
// by a smoothed wet share so that switching the stage never clicks.
template <typename Sample>
class BasicSaturationStage final
{
public:
    BasicSaturationStage() noexcept
    {
        envelope.attackMs = Sample (0);
        envelope.releaseMs = bendReleaseMs;
        envelope.envelope = Sample (1);
        envelope.numerator = Sample (TimeCoefficient::timeConstantNumerator);
        envelope.setSampleRate (envelope.sampleRate);
    }

    // Back to rest: no bend remembered and the stage faded out.
    void reset() noexcept
    {
        amount = Sample (0);
        envelope.reset (Sample (1));
        mixSmoother.reset (Sample (0));
    }

    virtual void shape (Sample* x) noexcept
    {
        *x = std::tanh (*x);
    }

    void process (Sample* left, Sample* right) noexcept
    {
        const auto level = (std::abs (*left) + std::abs (*right)) * Sample (0.5);

        const auto mix = mixSmoother.next (amount / Sample (100));
        const auto wet = std::pow (mix, Sample (0.5));

        // The level goes into the shaper as it is (no drive); what matters is how much tanh bends it.
        auto shaped = level;
        shape (&shaped);

        // A silent pair gives 0 / 0; the envelope ignores that and keeps the last bend.
        const auto bend = envelope.process (shaped / level);

        *left = *left * bend * wet + (Sample (1) - wet) * *left;
        *right = *right * bend * wet + (Sample (1) - wet) * *right;
    }

    Sample amount = Sample (0);
    BasicAttackReleaseEnvelope<Sample> envelope;
    BasicOnePoleSmoother<Sample> mixSmoother { mixGlideMs, Sample (TimeCoefficient::settlingNumerator), Sample (0) };

private:
    // A falling bend is let go over a millisecond so that the bend itself adds no edge.
    static constexpr Sample bendReleaseMs = Sample (1);
    static constexpr Sample mixGlideMs = Sample (20);
};

using SaturationStage = BasicSaturationStage<float>;
using DoubleSaturationStage = BasicSaturationStage<double>;
