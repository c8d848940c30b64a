// The stepped compressor alone: one stereo pair at the base rate, and one second of stereo audio
// at each oversampling factor (the compressor then runs once per oversampled pair).

#include <benchmark/benchmark.h>

#include "dsp/FloatCompressor.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

namespace
{
    constexpr int blockSize = 512;

    // Loud enough to keep the compressor working, with the settings a busy mix would use.
    struct Material
    {
        std::vector<float> left, right;

        Material() : left (blockSize * 8), right (blockSize * 8)
        {
            juce::Random random (1);

            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;
                right[i] = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;
            }
        }
    };

    void configure (FloatCompressor& compressor, float rate)
    {
        compressor.prepare (rate);
        compressor.setAttackIndex (4);
        compressor.setReleaseIndex (3);
        compressor.setRatioIndex (2);
        compressor.setInputGainDecibels (10.0f);
        compressor.setOutputGainDecibels (-9.0f);
    }

    // args: sample rate
    void compressorPerSample (benchmark::State& state)
    {
        const Material material;
        FloatCompressor compressor;
        configure (compressor, static_cast<float> (state.range (0)));

        size_t i = 0;

        for (auto _ : state)
        {
            auto l = material.left[i], r = material.right[i];
            compressor.processStereo (&l, &r, 0.0f);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
            benchmark::DoNotOptimize (compressor.getGainReductionDecibels());
            i = (i + 1) % material.left.size();
        }

        state.SetItemsProcessed (state.iterations());
    }

    // args: base sample rate, oversampling factor
    void compressorPerSecond (benchmark::State& state)
    {
        const Material material;
        const auto baseRate = static_cast<int> (state.range (0));
        const auto factor = static_cast<int> (state.range (1));
        const auto pairsPerSecond = baseRate * factor;

        FloatCompressor compressor;
        configure (compressor, static_cast<float> (pairsPerSecond));

        std::array<float, blockSize> left {}, right {};
        size_t source = 0;
        const auto started = std::clock();

        for (auto _ : state)
        {
            for (int done = 0; done < pairsPerSecond; done += blockSize)
            {
                const auto n = std::min (blockSize, pairsPerSecond - done);
                std::copy_n (material.left.begin() + static_cast<std::ptrdiff_t> (source), n, left.begin());
                std::copy_n (material.right.begin() + static_cast<std::ptrdiff_t> (source), n, right.begin());
                source = (source + blockSize) % material.left.size();

                for (int i = 0; i < n; ++i)
                {
                    compressor.processStereo (&left[static_cast<size_t> (i)], &right[static_cast<size_t> (i)], 0.0f);
                    benchmark::DoNotOptimize (compressor.getGainReductionDecibels());
                }

                benchmark::DoNotOptimize (left.data());
                benchmark::DoNotOptimize (right.data());
            }
        }

        const auto cpuSeconds = static_cast<double> (std::clock() - started) / CLOCKS_PER_SEC;
        state.SetItemsProcessed (state.iterations() * pairsPerSecond);

        // One second of audio per iteration: the real-time share of one core is the CPU time per
        // iteration, as in the Time column (the process runs nothing else meanwhile). Timed here
        // because a rate counter would print it in seconds.
        state.counters["core_share_percent"] = cpuSeconds / static_cast<double> (state.iterations()) * 100.0;
    }
}

BENCHMARK (compressorPerSample)
    ->ArgNames ({ "rate" })
    ->Args ({ 44100 })
    ->Args ({ 48000 });

BENCHMARK (compressorPerSecond)
    ->ArgNames ({ "rate", "os" })
    ->ArgsProduct ({ { 44100, 48000 }, { 1, 2, 4, 8 } })
    ->Unit (benchmark::kMillisecond);
