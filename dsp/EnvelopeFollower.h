#pragma once

#include <cmath>

// Placeholder until the level classes land.
class EnvelopeFollower
{
public:
    explicit EnvelopeFollower (float) {}
    void setSampleRate (float) {}
    float process (float x) { return std::abs (x); }
};
