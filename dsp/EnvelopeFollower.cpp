#include "dsp/EnvelopeFollower.h"

EnvelopeFollower::EnvelopeFollower (float newSampleRate) noexcept : sampleRate (newSampleRate)
{
    updateReleaseCoefficient();
}

void EnvelopeFollower::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    attackCoefficient = 1.0f;
    updateReleaseCoefficient();
}

void EnvelopeFollower::updateReleaseCoefficient() noexcept
{
    // A true time constant (numerator -1): after releaseSeconds 1/e of the distance is left.
    releaseCoefficient = 1.0f - std::exp (-1.0f / (sampleRate * releaseSeconds));
}
