#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/FftwEngine.h"
#include "dsp/TapeMachineBank.h"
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

// FFTW's planner is not thread-safe, and the plug-in's copy of FFTW plans on the preparing threads
// and on the loader threads of every instance at once. Banks built and prepared on several threads
// together must all come out right.
TEST (FftwEngine, MachinesLoadingTogetherPlanSafely)
{
    ASSERT_TRUE (FftwEngine::isRegistered());

    // Twin banks plan the same transforms at different moments; a plan that came out wrong in one
    // of them shows as a difference between their machines. The block size sets the transform sizes.
    struct Setup { double sampleRate; int blockSize; };
    const Setup setups[] { { 44100.0, 128 }, { 44100.0, 128 }, { 96000.0, 1024 }, { 96000.0, 1024 } };
    constexpr auto numBanks = std::size (setups);
    std::latch start ((std::ptrdiff_t) numBanks);

    std::vector<std::unique_ptr<TapeMachineBank>> banks (numBanks);
    std::vector<std::thread> builders;

    for (size_t b = 0; b < numBanks; ++b)
    {
        builders.emplace_back ([&, b]
        {
            start.arrive_and_wait();
            banks[b] = std::make_unique<TapeMachineBank>();
            banks[b]->prepare (setups[b].sampleRate, setups[b].blockSize);
        });
    }

    for (auto& builder : builders)
        builder.join();

    // A response reaches its convolution from the loader thread at the next block processed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    auto allLoaded = [&banks]
    {
        for (auto& bank : banks)
            for (int i = 0; i < TapeMachineBank::numSlots; ++i)
                if (bank->getSlot (i).getImpulseResponseSize() <= 1)
                    return false;

        return true;
    };

    while (! allLoaded() && std::chrono::steady_clock::now() < deadline)
    {
        for (size_t b = 0; b < numBanks; ++b)
        {
            juce::AudioBuffer<float> silence (2, setups[b].blockSize);

            for (int i = 0; i < TapeMachineBank::numSlots; ++i)
            {
                silence.clear();
                banks[b]->getSlot (i).process (silence);
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    ASSERT_TRUE (allLoaded());

    // Four blocks reach the tail partitions' transforms as well as the head's.
    juce::Random random (7);

    for (size_t b = 0; b < numBanks; b += 2)
    {
        for (int i = 0; i < TapeMachineBank::numSlots; ++i)
        {
            auto& one = banks[b]->getSlot (i);
            auto& twin = banks[b + 1]->getSlot (i);
            one.reset();
            twin.reset();

            for (int block = 0; block < 4; ++block)
            {
                juce::AudioBuffer<float> a (2, setups[b].blockSize);

                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < a.getNumSamples(); ++n)
                        a.setSample (ch, n, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

                juce::AudioBuffer<float> c (a);
                one.process (a);
                twin.process (c);

                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < a.getNumSamples(); ++n)
                        ASSERT_NEAR (a.getSample (ch, n), c.getSample (ch, n), 1.0e-5f)
                            << "bank " << b << ", machine " << i << ", block " << block << ", channel " << ch << ", sample " << n;
            }
        }
    }
}
