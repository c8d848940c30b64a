#pragma once

// The engine behind every juce::dsp::FFT in the plug-in (the machines' convolutions), backed by the
// system's FFTW like JUCE's own FFTW engine but planned out of place on aligned buffers of its own,
// so that no transform allocates: JUCE's in-place plans make FFTW allocate scratch on every call.
// Loading it makes FFTW's planner thread-safe for everything in the process that plans with FFTW.
namespace FftwEngine
{
    /** Ranks above JUCE's FFTW engine (10), so juce::dsp::FFT picks this one. */
    static constexpr int priority = 11;

    /** True once the engine is in JUCE's list of FFT engines. Calling it also keeps the engine's
        registration linked into any binary that uses the machines. */
    bool isRegistered() noexcept;
}
