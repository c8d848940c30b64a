#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"
#include "dsp/TapeMachineBank.h"

#include <cmath>

// Every machine sits near unity gain for a 1 kHz sine at -18 dBFS, so switching machines on a mix
// does not jump in level. The impulse responses' levels are tuned for it in the asset generator.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr float inputDecibels = -18.0f;
    constexpr float toleranceDecibels = 1.5f;

    juce::AudioBuffer<float> sineBlock (int startSample, int channels)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        const double amplitude = juce::Decibels::decibelsToGain (static_cast<double> (inputDecibels));

        for (int i = 0; i < blockSize; ++i)
        {
            const auto value = static_cast<float> (
                amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (startSample + i) / sampleRate));

            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, i, value);
        }

        return block;
    }

    // Level of a sine measured by its RMS over the settled second half, given as its peak in dBFS.
    template <typename ProcessBlock>
    float settledSineLevel (ProcessBlock&& processBlock)
    {
        const int blocks = static_cast<int> (sampleRate) / blockSize;
        double sumOfSquares = 0.0;
        int count = 0;

        for (int b = 0; b < blocks; ++b)
        {
            auto block = sineBlock (b * blockSize, 2);
            processBlock (block);

            if (b >= blocks / 2)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        sumOfSquares += static_cast<double> (block.getSample (ch, i)) * block.getSample (ch, i);

                count += 2 * blockSize;
            }
        }

        const double peak = std::sqrt (sumOfSquares / count) * std::sqrt (2.0);
        return static_cast<float> (juce::Decibels::gainToDecibels (peak));
    }
}

TEST (LevelCalibration, EachSelectableMachineSitsNearUnityThroughTheWholeChain)
{
    const char* const switches[] = { "TypeA power", "TypeB power", "TypeC power", "TypeD power" };

    for (const auto* machine : switches)
    {
        StavelAudioProcessor processor;

        for (const auto* other : switches)
        {
            auto* parameter = processor.getValueTreeState().getParameter (other);
            parameter->setValueNotifyingHost (other == machine ? 1.0f : 0.0f);
        }

        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        juce::MidiBuffer midi;

        const float level = settledSineLevel ([&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
        EXPECT_NEAR (level, inputDecibels, toleranceDecibels) << machine;
    }
}

TEST (LevelCalibration, EveryMachineInTheBankSitsNearUnity)
{
    for (int index = 0; index < TapeMachineBank::numSlots; ++index)
    {
        TapeMachineBank bank;
        bank.selectMachine (index % TapeMachineBank::numTypes, index / TapeMachineBank::numTypes);
        bank.setSolverMode (StavelAudioProcessor::solverMode);
        bank.prepare (sampleRate, blockSize);

        const float level = settledSineLevel ([&] (juce::AudioBuffer<float>& block) { bank.process (block); });

        // The processor's default settings add 0.11 dB around the machine (compressor make-up and
        // output trim); the bank alone is held to the same window.
        EXPECT_NEAR (level, inputDecibels, toleranceDecibels) << "machine " << index;
    }
}
