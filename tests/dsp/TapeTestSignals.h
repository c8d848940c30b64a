#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Deterministic test signals for the tape machines, as fields (the level after a machine's input gain).
namespace TapeTestSignals
{
    inline std::vector<double> sine (double frequency, double amplitude, double sampleRate, int numSamples)
    {
        std::vector<double> signal ((size_t) numSamples);
        const double step = 2.0 * M_PI * frequency / sampleRate;

        for (int i = 0; i < numSamples; ++i)
            signal[(size_t) i] = amplitude * std::sin (step * i);

        return signal;
    }

    // A few partials of two notes under slow swells, plus low-passed noise: it crosses zero at
    // every slope, rests near zero and reaches into saturation, as programme material does.
    inline std::vector<double> musicLike (double sampleRate, int numSamples, uint32_t seed)
    {
        std::vector<double> signal ((size_t) numSamples);
        uint32_t state = seed * 747796405u + 2891336453u;
        double noise = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            state = state * 1664525u + 1013904223u;
            const double white = (state >> 8) * (1.0 / 16777216.0) - 0.5;
            noise += 0.02 * (white - noise);

            const double swell = 0.6 + 0.4 * std::sin (2.0 * M_PI * 1.3 * t + seed);
            const double tone = 0.30 * std::sin (2.0 * M_PI * 110.0 * t)
                              + 0.12 * std::sin (2.0 * M_PI * 220.0 * t + 0.5)
                              + 0.08 * std::sin (2.0 * M_PI * 164.8 * t + seed)
                              + 0.04 * std::sin (2.0 * M_PI * 1318.5 * t);
            signal[(size_t) i] = 0.8 * (swell * tone + 2.0 * noise);
        }

        return signal;
    }
}
