#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"
#include "tests/core/SelectableMachines.h"
#include "tests/support/MachineMeasurements.h"

// A host moves the plug-in's output earlier by the latency it reports. Each machine's response
// starts late enough that its output then lines up with its input: broadband noise through the
// whole processor, measured where it correlates best, arrives within a sample of the reported
// latency at every "os".
namespace
{
    using namespace MachineMeasurements;
    using namespace SelectableMachines;

    constexpr int blockSize = 256;

    struct MachineDelay : testing::TestWithParam<const char*> {};
}

TEST_P (MachineDelay, MatchesTheReportedLatencyAtEveryOversampling)
{
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        for (int oversampling = 0; oversampling <= 3; ++oversampling)
        {
            StavelAudioProcessor processor;
            prepareWithMachine (processor, GetParam(), oversampling, sampleRate, blockSize);

            juce::MidiBuffer midi;
            const auto input = noise (static_cast<int> (0.2 * sampleRate));
            const auto output = render (input, blockSize,
                                        [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });

            // Past the gains' fade-in from the first preparation.
            const double delay = delaySamples (input, output, 2048);
            EXPECT_NEAR (delay, processor.getLatencySamples(), 1.0) << sampleRate << " Hz, os " << oversampling;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (MachineTiming, MachineDelay, testing::ValuesIn (switches),
                          switchName);
