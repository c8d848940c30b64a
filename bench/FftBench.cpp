// One real forward and inverse transform, the pair the convolution engines run per partition, at
// the sizes they use: juce::dsp::FFT as the plug-in builds it against FFTW driven the way JUCE's own
// FFTW engine drives it (in place, new arrays, scratch allocated by FFTW on every call).

#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <juce_dsp/juce_dsp.h>

#include "dsp/FftwEngine.h"

#include <vector>

namespace
{
    std::vector<float> testData (int n)
    {
        std::vector<float> data ((size_t) (2 * n));
        juce::Random random (7);

        for (int i = 0; i < n; ++i)
            data[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

        return data;
    }

    void report (benchmark::State& state, int n)
    {
        state.SetItemsProcessed (static_cast<int64_t> (state.iterations()));
        state.counters["n"] = n;
    }

    // arg: order
    void pluginFftRoundTrip (benchmark::State& state)
    {
        // Asking also links the engine in: nothing else in this binary names it, and without it
        // juce::dsp::FFT would quietly measure JUCE's fallback engine instead.
        if (! FftwEngine::isRegistered())
        {
            state.SkipWithError ("the plug-in's FFT engine is not registered");
            return;
        }

        const int order = static_cast<int> (state.range (0));
        const juce::dsp::FFT fft (order);
        auto data = testData (1 << order);

        for (auto _ : state)
        {
            fft.performRealOnlyForwardTransform (data.data(), true);
            fft.performRealOnlyInverseTransform (data.data());
            benchmark::DoNotOptimize (data.data());
        }

        report (state, 1 << order);
    }

    // arg: order
    void inPlaceFftwRoundTrip (benchmark::State& state)
    {
        const int order = static_cast<int> (state.range (0));
        const int n = 1 << order;
        auto data = testData (n);

        std::vector<fftwf_complex> planning ((size_t) n);
        auto* r2c = fftwf_plan_dft_r2c_1d (n, &planning[0][0], planning.data(), FFTW_UNALIGNED | FFTW_ESTIMATE);
        auto* c2r = fftwf_plan_dft_c2r_1d (n, planning.data(), &planning[0][0], FFTW_UNALIGNED | FFTW_ESTIMATE);
        auto* spectrum = reinterpret_cast<fftwf_complex*> (data.data());

        for (auto _ : state)
        {
            fftwf_execute_dft_r2c (r2c, data.data(), spectrum);
            fftwf_execute_dft_c2r (c2r, spectrum, data.data());
            juce::FloatVectorOperations::multiply (data.data(), 1.0f / static_cast<float> (n), n);
            benchmark::DoNotOptimize (data.data());
        }

        fftwf_destroy_plan (r2c);
        fftwf_destroy_plan (c2r);
        report (state, n);
    }
}

BENCHMARK (pluginFftRoundTrip)->ArgName ("order")->DenseRange (8, 14);
BENCHMARK (inPlaceFftwRoundTrip)->ArgName ("order")->DenseRange (8, 14);
