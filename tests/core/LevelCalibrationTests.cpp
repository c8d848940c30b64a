#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"
#include "dsp/TapeMachineBank.h"
#include "tests/core/SelectableMachines.h"
#include "tests/support/MachineMeasurements.h"

// Every machine gives back a 1 kHz sine at -18 dBFS at -18 dBFS, at every common sample rate and
// oversampling setting, so switching machines, rates or "os" on a mix does not jump in level. The
// impulse responses' levels are set for it in the asset generator; JUCE resamples each response to
// the processing rate, so a response that loses level there shows up at one rate only.
namespace
{
    using namespace MachineMeasurements;
    using namespace SelectableMachines;

    constexpr double toleranceDecibels = 0.25;
    constexpr int blockSize = 512;
    constexpr double renderSeconds = 0.2;


    // The whole processor at its defaults, with only the machine switches and "os" set.
    double processorSineLevel (const char* machine, double sampleRate, int oversampling)
    {
        StavelAudioProcessor processor;
        prepareWithMachine (processor, machine, oversampling, sampleRate, blockSize);

        juce::MidiBuffer midi;
        const auto output = render (sine (sampleRate, static_cast<int> (renderSeconds * sampleRate)), blockSize,
                                    [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
        return sineLevelDecibels (output, sampleRate);
    }

    struct SelectableMachineLevel : testing::TestWithParam<const char*> {};
}

TEST_P (SelectableMachineLevel, UnityAtEveryRateAndOversampling)
{
    for (double sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (int oversampling = 0; oversampling <= 3; ++oversampling)
            EXPECT_NEAR (processorSineLevel (GetParam(), sampleRate, oversampling), sineDecibels, toleranceDecibels)
                << sampleRate << " Hz, os " << oversampling;
}

INSTANTIATE_TEST_SUITE_P (LevelCalibration, SelectableMachineLevel, testing::ValuesIn (switches),
                          switchName);

// All ten machines through the bank alone, the six that no switch selects among them: they are
// built, loaded and run alike. The processor's defaults add about 0.1 dB around the machine, so
// the four selectable ones sit that much under unity here.
namespace
{
    struct BankMachineLevel : testing::TestWithParam<int> {};
}

TEST_P (BankMachineLevel, UnityAtTheCommonRates)
{
    const int index = GetParam();

    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        TapeMachineBank bank;
        bank.selectMachine (index % TapeMachineBank::numTypes, index / TapeMachineBank::numTypes);
        bank.setSolverMode (StavelAudioProcessor::solverMode);
        bank.prepare (sampleRate, blockSize);

        const auto output = render (sine (sampleRate, static_cast<int> (renderSeconds * sampleRate)), blockSize,
                                    [&] (juce::AudioBuffer<float>& block) { bank.process (block); });

        EXPECT_NEAR (sineLevelDecibels (output, sampleRate), sineDecibels, toleranceDecibels) << sampleRate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (LevelCalibration, BankMachineLevel, testing::Range (0, TapeMachineBank::numSlots));
