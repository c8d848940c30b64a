#pragma once

#include <cmath>

// Peak follower for the output level meters: jumps to every new peak and decays towards the
// signal with a 0.1 s time constant between peaks.
class EnvelopeFollower
{
public:
    explicit EnvelopeFollower (float sampleRate) noexcept;

    // Also drops the envelope to 0, so a re-prepared meter starts from rest.
    void setSampleRate (float sampleRate) noexcept;

    float process (float x) noexcept
    {
        const auto magnitude = std::abs (x);
        const auto coefficient = magnitude > envelope ? attackCoefficient : releaseCoefficient;
        envelope += (magnitude - envelope) * coefficient;
        return envelope;
    }

private:
    float sampleRate;
    float envelope = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float releaseSeconds = 0.1f;

    void updateReleaseCoefficient() noexcept;
};
