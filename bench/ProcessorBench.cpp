// The whole processBlock, per second of stereo audio, at the default settings.

#include <benchmark/benchmark.h>

#include "core/StavelAudioProcessor.h"

#include <chrono>
#include <cstdlib>

namespace
{
    // The processor writes its default preset under the documents folder; measuring must not
    // touch the real one.
    void useTemporaryHome()
    {
        static const bool done = []
        {
            auto home = juce::File::createTempFile ("vorlund-bench-home");
            home.createDirectory();
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            return true;
        }();
        juce::ignoreUnused (done);
    }

    // args: sample rate, block size, "os" index
    void processOneSecond (benchmark::State& state)
    {
        const auto sampleRate = static_cast<double> (state.range (0));
        const auto blockSize = static_cast<int> (state.range (1));
        const auto oversampling = static_cast<int> (state.range (2));

        useTemporaryHome();
        StavelAudioProcessor processor;
        auto* os = processor.getValueTreeState().getParameter ("os");
        os->setValueNotifyingHost (os->convertTo0to1 (static_cast<float> (oversampling)));
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> noise (2, blockSize), buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        // A second of audio, rounded up to whole blocks; long blocks may overshoot it.
        const int blocksPerIteration = (static_cast<int> (sampleRate) + blockSize - 1) / blockSize;
        const double secondsPerIteration = blocksPerIteration * blockSize / sampleRate;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

        // The host hands over fresh audio every block; copying it in costs next to nothing.
        const auto fill = [&] { buffer.makeCopyOf (noise, true); };

        // Let the convolution engines install their responses first.
        for (int i = 0; i < 200; ++i)
        {
            fill();
            processor.processBlock (buffer, midi);
            juce::Thread::sleep (1);
        }

        const auto started = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            for (int block = 0; block < blocksPerIteration; ++block)
            {
                fill();
                processor.processBlock (buffer, midi);
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

        // The real-time share of one core: wall time per second of audio. Timed here because a rate
        // counter would print it in seconds.
        state.counters["core_share_percent"] = elapsed.count() / (static_cast<double> (state.iterations()) * secondsPerIteration) * 100.0;
    }
}

BENCHMARK (processOneSecond)
    ->ArgNames ({ "rate", "block", "os" })
    ->ArgsProduct ({ { 44100, 48000 }, { 64, 512, 2048, 8192 }, { 0, 1, 2, 3 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
