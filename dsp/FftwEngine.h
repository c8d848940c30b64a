#pragma once

// The engine behind every juce::dsp::FFT in the plug-in (the machines' convolutions), backed by the
// plug-in's own copy of FFTW and planned out of place on aligned buffers of its own, so that no
// transform allocates: JUCE's in-place plans make FFTW allocate scratch on every call.
namespace FftwEngine
{
    /** Ranks above JUCE's FFTW engine (10), so juce::dsp::FFT picks this one. */
    static constexpr int priority = 11;

    /** True once the engine is in JUCE's list of FFT engines. Calling it also keeps the engine's
        registration linked into any binary that uses the machines. */
    bool isRegistered() noexcept;
}
