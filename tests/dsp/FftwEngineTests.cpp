#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/FftwEngine.h"
#include "tests/support/AllocationCounter.h"

namespace
{
    using Complex = std::complex<double>;

    // The textbook transform in double precision: X[k] = sum x[j] e^(-+2 pi i jk/n).
    std::vector<Complex> referenceDft (const std::vector<Complex>& x, bool inverse)
    {
        const auto n = x.size();
        std::vector<Complex> result (n);
        const double sign = inverse ? 1.0 : -1.0;

        for (size_t k = 0; k < n; ++k)
            for (size_t j = 0; j < n; ++j)
                result[k] += x[j] * std::polar (1.0, sign * 2.0 * juce::MathConstants<double>::pi
                                                         * static_cast<double> ((j * k) % n) / static_cast<double> (n));

        return result;
    }

    std::vector<Complex> randomSignal (size_t n, bool realOnly, int seed)
    {
        juce::Random random (seed);
        std::vector<Complex> x (n);

        for (auto& v : x)
            v = { random.nextFloat() * 2.0 - 1.0, realOnly ? 0.0 : random.nextFloat() * 2.0 - 1.0 };

        return x;
    }
}

// Every transform the convolutions and anything else in the plug-in use: JUCE's conventions (a
// forward transform unscaled, inverses scaled by 1/n, the real transform's packed complex output with
// or without the mirrored negative frequencies), at sizes from one point to the tail engines' sizes,
// with no allocation once the FFT object exists.
TEST (FftwEngine, EveryTransformMatchesTheTextbookAndAllocatesNothing)
{
    ASSERT_TRUE (FftwEngine::isRegistered());

    for (const int order : { 0, 1, 2, 3, 6, 9, 11 })
    {
        const auto n = size_t { 1 } << order;
        const juce::dsp::FFT fft (order);
        const double tolerance = 1.0e-5 * (1.0 + order);
        SCOPED_TRACE ("n = " + std::to_string (n));

        // Complex, both directions, out of place and in place.
        for (const bool inverse : { false, true })
        {
            const auto x = randomSignal (n, false, order);
            auto expected = referenceDft (x, inverse);

            if (inverse)
                for (auto& v : expected)
                    v /= static_cast<double> (n);

            std::vector<juce::dsp::Complex<float>> in (n), out (n);

            for (size_t i = 0; i < n; ++i)
                in[i] = { static_cast<float> (x[i].real()), static_cast<float> (x[i].imag()) };

            auto inPlace = in;
            size_t allocations = 0;
            {
                const AllocationCounter counter;
                fft.perform (in.data(), out.data(), inverse);
                fft.perform (inPlace.data(), inPlace.data(), inverse);
                allocations = counter.count();
            }

            EXPECT_EQ (allocations, 0u);

            for (size_t k = 0; k < n; ++k)
            {
                EXPECT_NEAR (out[k].real(), expected[k].real(), tolerance) << "k = " << k;
                EXPECT_NEAR (out[k].imag(), expected[k].imag(), tolerance) << "k = " << k;
                EXPECT_EQ (inPlace[k], out[k]) << "k = " << k;
            }
        }

        // Real forward, with and without the negative frequencies, then back.
        if (order == 0)
            continue;

        const auto x = randomSignal (n, true, 100 + order);
        const auto expected = referenceDft (x, false);

        // Audio buffers are usually SIMD-aligned but need not be: both kinds of caller get the
        // same numbers.
        std::vector<float> alignedSpectrum, alignedSignal;

        for (const size_t offset : { size_t { 0 }, size_t { 1 } })
        {
            for (const bool ignoreNegative : { false, true })
            {
                SCOPED_TRACE ("offset " + std::to_string (offset) + (ignoreNegative ? ", positive only" : ", mirrored"));
                std::vector<float> storage (2 * n + 1, 0.0f);
                auto* data = storage.data() + offset;

                for (size_t i = 0; i < n; ++i)
                    data[i] = static_cast<float> (x[i].real());

                size_t forwardAllocations = 0;
                {
                    const AllocationCounter counter;
                    fft.performRealOnlyForwardTransform (data, ignoreNegative);
                    forwardAllocations = counter.count();
                }

                EXPECT_EQ (forwardAllocations, 0u);

                const size_t bins = ignoreNegative ? n / 2 + 1 : n;
                const std::vector<float> spectrum (data, data + 2 * bins);

                for (size_t k = 0; k < bins; ++k)
                {
                    EXPECT_NEAR (spectrum[2 * k], expected[k].real(), tolerance) << "k = " << k;
                    EXPECT_NEAR (spectrum[2 * k + 1], expected[k].imag(), tolerance) << "k = " << k;
                }

                size_t inverseAllocations = 0;
                {
                    const AllocationCounter counter;
                    fft.performRealOnlyInverseTransform (data);
                    inverseAllocations = counter.count();
                }

                EXPECT_EQ (inverseAllocations, 0u);
                const std::vector<float> signal (data, data + n);

                for (size_t i = 0; i < n; ++i)
                    EXPECT_NEAR (signal[i], x[i].real(), tolerance) << "i = " << i;

                if (! ignoreNegative)
                    continue;

                if (offset == 0)
                {
                    alignedSpectrum = spectrum;
                    alignedSignal = signal;
                }
                else
                {
                    EXPECT_EQ (spectrum, alignedSpectrum);
                    EXPECT_EQ (signal, alignedSignal);
                }
            }
        }
    }
}
