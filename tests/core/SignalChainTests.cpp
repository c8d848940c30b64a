/*
 * Drives a StavelAudioProcessor through its host entry points, block by block, and checks its
 * signal chain: the static gain and needle formulas, the delayed pass-through while powered off,
 * latency that follows an "os" change, which meters get written, mono handling, stages that ignore
 * their settings when off, finite output at every rate and block size, the splitting of oversized
 * blocks, allocation-free processing and the fade-in after the first preparation. Parameters are
 * set through setParameter, which maps a plain value to 0..1 and notifies as a host would. The
 * SignalChain fixture's prepare sets the bus layout, then the rate and block size, then calls
 * prepareToPlay, and this happens before any processBlock.
 */
#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"
#include "tests/support/AllocationCounter.h"

#include "tests/support/AudioChecks.h"

#include <cmath>
#include <vector>

namespace
{
    // ASSERT_NE in a void helper returns only from the helper, so an unknown id fails the test
    // while the caller goes on running.
    void setParameter (StavelAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Uniform noise in [-level, level). The seed makes the buffer reproducible, so two calls with
    // the same arguments give identical audio, which the chunking and stage comparisons depend on.
    juce::AudioBuffer<float> noiseBlock (int channels, int samples, int seed, float level = 0.25f)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * level);

        return buffer;
    }

    // A fresh, empty MidiBuffer for every call.
    void process (StavelAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    struct SignalChain : testing::Test
    {
        StavelAudioProcessor processor;

        // The layout must be accepted before preparing; mono means one channel in and one out.
        void prepare (double sampleRate = 48000.0, int blockSize = 256, int channels = 2)
        {
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            ASSERT_TRUE (processor.setBusesLayout (layout));
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
        }
    };
}

TEST (SignalChainSettings, OutputGainAndCompressorGainsFollowTheKnobs)
{
    struct OutputCase { float knob; float decibels; };
    // Each expected value is the knob plus 9.110698 dB, for example -10 gives -0.889302.
    const OutputCase outputCases[] = { { -10.0f, -0.889302f }, { 10.0f, 19.110698f }, { -81.0f, -71.889302f } };

    for (const auto& c : outputCases)
        EXPECT_NEAR (StavelAudioProcessor::outputGainDecibels (c.knob), c.decibels, 1.0e-5f) << c.knob;

    struct CompressorCase { float threshold; int os; float input; float output; };
    const CompressorCase compressorCases[] = {
        { 0.0f, 0, -5.0f, 6.0f }, { 0.0f, 2, -3.0f, 4.0f }, { 25.0f, 0, 20.0f, -19.0f }, { 25.0f, 3, 22.0f, -21.0f },
    };

    for (const auto& c : compressorCases)
    {
        const float input = StavelAudioProcessor::compressorInputGainDecibels (c.threshold, c.os);
        EXPECT_FLOAT_EQ (input, c.input);
        // The compressor's output gain is 1 dB minus its input gain, so an input of -5 dB gives +6
        // dB.
        EXPECT_FLOAT_EQ (1.0f - input, c.output);
    }
}

TEST (SignalChainSettings, NeedleCurveHitsItsTellingPoints)
{
    struct Case { double gainReduction; float needle; };
    const Case cases[] = { { 0, 0.979f }, { -1, 0.860f }, { -3, 0.624f }, { -6, 0.384f },
                           { -10, 0.210f }, { -20, 0.051f }, { -40, 0.004f } };

    for (const auto& c : cases)
    {
        // The reduction is turned into a linear gain with a 0.2 dB offset; for -6 dB, b =
        // 10^(-6.2/20) ≈ 0.490, and the needle should read 0.384.
        const double b = std::pow (10.0, (c.gainReduction - 0.2) / 20.0);
        EXPECT_NEAR (StavelAudioProcessor::needleCurve (b), c.needle, 0.0015f) << c.gainReduction;
    }

    // The curve is clamped to the needle's travel.
    EXPECT_EQ (StavelAudioProcessor::needleCurve (-0.01), 0.0f);
    // Inputs outside 0..1 clamp to the ends of the needle's travel.
    EXPECT_EQ (StavelAudioProcessor::needleCurve (1.1), 1.0f);
}

TEST (SignalChainPowerOff, DelaysTheInputByTheLatencyAndFreezesTheMeters)
{
    // Switched off, the input leaves untouched but late by the reported latency, so that it stays
    // aligned with its source after the host's compensation. The delay keeps hearing the input
    // while powered, so switching off continues the stream in time; a block longer than announced
    // and a change of "os" while off (new latency, new delay, the same block) keep the rule.
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        StavelAudioProcessor processor;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);

        // Block 2 is 1000 samples, longer than the 256 announced to prepareToPlay, and block 4 is
        // shorter; 1868 samples in all.
        const int blockLengths[] = { 256, 256, 1000, 256, 100 };
        int total = 0;

        for (int length : blockLengths)
            total += length;

        const auto input = noiseBlock (channels, total, 40 + channels);
        int start = 0;

        for (int b = 0; b < (int) std::size (blockLengths); ++b)
        {
            SCOPED_TRACE (b);
            const int n = blockLengths[b];

            // Power goes off at block 2, together with changes to knob1 and knob8 that must not
            // reach the output while it is off.
            if (b == 2)
            {
                setParameter (processor, "poweR power", 0.0f);
                setParameter (processor, "knob1", 18.0f);
                setParameter (processor, "knob8", 10.0f);
            }

            // An "os" change in block 3, while powered off, must raise the latency within that
            // same block and move the delay with it.
            if (b == 3)
                setParameter (processor, "os", 3.0f);

            const int latencyBefore = processor.getLatencySamples();
            float metersBefore[StavelAudioProcessor::numMeterValues];
            // Meters are copied before each block, so from block 2 on any write made while off
            // shows as an exact mismatch.
            std::copy_n (processor.getMeterValues(), StavelAudioProcessor::numMeterValues, metersBefore);

            juce::AudioBuffer<float> buffer (channels, n);

            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, n);

            process (processor, buffer);

            // Blocks 0 and 1 run powered and are not checked; they only feed the delay with the
            // input that block 2 has to continue.
            if (b >= 2)
            {
                const int latency = processor.getLatencySamples();
                ASSERT_GT (latency, 0);

                if (b == 3)
                {
                    EXPECT_GT (latency, latencyBefore);
                }

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, start + i - latency)) << ch << " " << i;

                for (int i = 0; i < StavelAudioProcessor::numMeterValues; ++i)
                    EXPECT_EQ (processor.getMeterValues()[i], metersBefore[i]) << i;
            }

            start += n;
        }
    }
}

TEST_F (SignalChain, LatencyFollowsOversamplingInTheNextBlock)
{
    // What a freshly prepared processor reports for each "os" choice...
    int preparedLatency[4];

    for (int os = 0; os < 4; ++os)
    {
        StavelAudioProcessor fresh;
        setParameter (fresh, "os", static_cast<float> (os));
        fresh.setRateAndBufferSizeDetails (48000.0, 256);
        fresh.prepareToPlay (48000.0, 256);
        preparedLatency[os] = fresh.getLatencySamples();
    }

    // Only os 1 is required to add latency over os 0; the other choices are compared by value
    // alone.
    EXPECT_LT (preparedLatency[0], preparedLatency[1]);

    // ...is what a running one reports right after the block in which the choice changed.
    prepare();
    auto buffer = noiseBlock (2, 256, 3);

    // The order covers rises, drops, a return to 0 and a repeated 3; the block processed after
    // each change must already report the latency of a fresh preparation.
    for (int os : { 1, 3, 2, 0, 3 })
    {
        setParameter (processor, "os", static_cast<float> (os));
        process (processor, buffer);
        EXPECT_EQ (processor.getLatencySamples(), preparedLatency[os]) << os;
    }

    // A machine switch must leave the reported latency as it was.
    setParameter (processor, "TypeD power", 1.0f);
    const int beforeMachineChange = processor.getLatencySamples();
    process (processor, buffer);
    EXPECT_EQ (processor.getLatencySamples(), beforeMachineChange);
}

TEST_F (SignalChain, NeedleMovesByItsRateAtTheBaseRateAndPerBlockWhenOversampled)
{
    prepare (48000.0, 64);
    // The needle's resting target on silence is the curve at a 0 dB reduction with the same 0.2 dB
    // offset, about 0.979.
    const float target = StavelAudioProcessor::needleCurve (std::pow (10.0, -0.2 / 20.0));

    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    process (processor, silence);

    // At the base rate the needle moves per sample with a coefficient of 0.9999; starting at 0,
    // after 64 samples it reaches target × (1 − 0.9999^64) ≈ 0.0064 × target.
    const float expected = target * (1.0f - std::pow (0.9999f, 64.0f));
    EXPECT_NEAR (processor.getMeterValues()[0], expected, 1.0e-5f);

    setParameter (processor, "os", 1.0f);
    const float before = processor.getMeterValues()[0];
    silence.clear();
    process (processor, silence);
    // Oversampled, the needle takes one step per block whatever its length: 2% toward the target,
    // 98% of where it was.
    EXPECT_NEAR (processor.getMeterValues()[0], target * 0.02f + before * 0.98f, 1.0e-6f);

    // An empty block leaves the needle where it was.
    const float stillBefore = processor.getMeterValues()[0];
    juce::AudioBuffer<float> empty (2, 0);
    // Zero samples must not move it, not even by a per-block step.
    process (processor, empty);
    EXPECT_EQ (processor.getMeterValues()[0], stillBefore);
}

TEST_F (SignalChain, OnlyTheNeedleAndTheTwoLevelsAreEverWritten)
{
    prepare();

    for (int os = 0; os < 4; ++os)
    {
        setParameter (processor, "os", static_cast<float> (os));

        for (int block = 0; block < 8; ++block)
        {
            auto buffer = noiseBlock (2, 256, block + 10 * os, 0.8f);
            process (processor, buffer);
        }
    }

    const float* meters = processor.getMeterValues();

    // Loud noise through every "os" choice still leaves these six entries at exactly zero.
    for (int i : { 1, 2, 3, 4, 5, 7 })
        EXPECT_EQ (meters[i], 0.0f) << i;

    EXPECT_GT (meters[StavelAudioProcessor::outputLevelLeftIndex], 0.0f);
    EXPECT_GT (meters[StavelAudioProcessor::outputLevelRightIndex], 0.0f);
}

TEST_F (SignalChain, MonoLayoutMetersBothSidesFromTheOneChannel)
{
    prepare (44100.0, 128, 1);

    for (int block = 0; block < 4; ++block)
    {
        auto buffer = noiseBlock (1, 128, block);
        process (processor, buffer);
        ASSERT_TRUE (allFinite (buffer));
    }

    const float* meters = processor.getMeterValues();
    EXPECT_GT (meters[StavelAudioProcessor::outputLevelLeftIndex], 0.0f);
    // With one channel, both level meters are computed from it and must be bit-identical.
    EXPECT_EQ (meters[StavelAudioProcessor::outputLevelLeftIndex], meters[StavelAudioProcessor::outputLevelRightIndex]);
}

TEST (SignalChainStages, StagesThatAreOffIgnoreTheirSettings)
{
    using Settings = std::vector<std::pair<const char*, float>>;

    // Each render is a fresh processor with the settings applied after preparation and the same
    // seeded noise, so any difference between two renders comes from the settings alone.
    const auto render = [] (const Settings& settings)
    {
        StavelAudioProcessor p;
        p.setRateAndBufferSizeDetails (48000.0, 256);
        p.prepareToPlay (48000.0, 256);

        for (const auto& [id, value] : settings)
            setParameter (p, id, value);

        juce::AudioBuffer<float> out (2, 16 * 256);

        for (int block = 0; block < 16; ++block)
        {
            auto buffer = noiseBlock (2, 256, block, 0.7f);
            process (p, buffer);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, block * 256, buffer, ch, 0, 256);
        }

        return out;
    };

    const auto largestDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

        return largest;
    };

    // Knob ids grouped by the stage the cases below switch off.
    const Settings eqSettings { { "knob3", 10 }, { "knob5", -10 }, { "knob6", -10 }, { "knob4", 60 } };
    const Settings compressorSettings { { "knob2", 25 }, { "knob9", 5 }, { "knob10", 1 }, { "knob11", 6 } };
    Settings everything = eqSettings;
    everything.insert (everything.end(), compressorSettings.begin(), compressorSettings.end());

    struct Case
    {
        const char* name;
        Settings stageOff;   // turns the stages off
        Settings ignored;    // settings that must then change nothing
    };

    // Dry/wet at 0 leaves the machine's output alone, delayed like the oversampled wet path.
    const Case cases[] = {
        { "dry/wet 0", { { "knob7", 0 }, { "os", 2 } }, everything },
        { "EQ off", { { "EqP power", 0 } }, eqSettings },
        { "compressor off", { { "ComP power", 0 } }, compressorSettings },
        { "compressor off, oversampled", { { "ComP power", 0 }, { "os", 3 } }, compressorSettings },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Settings withIgnored = c.stageOff;
        withIgnored.insert (withIgnored.end(), c.ignored.begin(), c.ignored.end());

        // With the stage off, adding its settings may move no sample by more than 1e-6.
        EXPECT_LT (largestDifference (render (c.stageOff), render (withIgnored)), 1.0e-6f);

        // The same settings with the stage on do change the sound, so the comparison has teeth.
        EXPECT_GT (largestDifference (render ({}), render (c.ignored)), 1.0e-3f);
    }
}

TEST_F (SignalChain, EveryRateAndBlockSizeGivesFiniteOutput)
{
    // Seven rates by five block sizes: 35 separately prepared processors.
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blockSizes[] = { 1, 17, 64, 512, 4096 };

    for (double rate : rates)
    {
        for (int blockSize : blockSizes)
        {
            StavelAudioProcessor p;
            p.setRateAndBufferSizeDetails (rate, blockSize);
            p.prepareToPlay (rate, blockSize);
            setParameter (p, "knob6", 10.0f);
            setParameter (p, "knob1", 24.0f);
            // "os" follows blockSize % 4: sizes 1 and 17 give 1, while 64, 512 and 4096 give 0.
            setParameter (p, "os", static_cast<float> (blockSize % 4));

            // About 4096 samples per setting but at least two blocks, for example 240 blocks of 17
            // and 2 blocks of 4096.
            const int blocks = juce::jmax (2, 4096 / blockSize);

            for (int block = 0; block < blocks; ++block)
            {
                auto buffer = noiseBlock (2, blockSize, block, 0.9f);
                process (p, buffer);
                ASSERT_TRUE (allFinite (buffer)) << rate << " Hz, block " << blockSize;
            }
        }
    }
}

TEST_F (SignalChain, BlocksLongerThanAnnouncedAreProcessedInChunks)
{
    // Prepared for 64 samples, then handed 1000 at once; the reference below takes the same noise
    // as 15 blocks of 64 and one of 40.
    prepare (48000.0, 64);
    auto longBlock = noiseBlock (2, 1000, 7);
    process (processor, longBlock);
    EXPECT_TRUE (allFinite (longBlock));

    // The same audio in announced-size blocks gives the same result.
    StavelAudioProcessor reference;
    reference.setRateAndBufferSizeDetails (48000.0, 64);
    reference.prepareToPlay (48000.0, 64);
    auto input = noiseBlock (2, 1000, 7);

    for (int start = 0; start < 1000; start += 64)
    {
        const int n = juce::jmin (64, 1000 - start);
        juce::AudioBuffer<float> chunk (2, n);

        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, 0, input, ch, start, n);

        process (reference, chunk);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (chunk.getSample (ch, i), longBlock.getSample (ch, start + i), 1.0e-6f);
    }
}

// After the warm-up, every parameter change is followed by four counted blocks, and the host's
// bypass path is counted as well.
TEST_F (SignalChain, ProcessingAllocatesNothingWhateverChanges)
{
    prepare (48000.0, 256);
    auto buffer = noiseBlock (2, 256, 1);

    // Let the convolution engines install their responses before counting.
    for (int block = 0; block < 50; ++block)
    {
        // The short sleeps give the other threads time to install the responses, so that
        // installing them is not counted as an allocation of the audio path.
        process (processor, buffer);
        juce::Thread::sleep (2);
    }

    // Every "os" choice, each machine switch, power off with "os" changing while off, power back
    // on, both stage switches and each knob.
    const std::pair<const char*, float> changes[] = {
        { "os", 1 }, { "os", 2 }, { "os", 3 }, { "TypeB power", 1 }, { "TypeC power", 1 }, { "TypeD power", 1 },
        { "os", 0 }, { "poweR power", 0 }, { "os", 2 }, { "os", 0 }, { "poweR power", 1 }, { "ComP power", 0 }, { "EqP power", 0 },
        { "knob1", 12 }, { "knob2", 20 }, { "knob3", 5 }, { "knob4", 40 }, { "knob5", -5 }, { "knob6", 8 },
        { "knob7", 50 }, { "knob8", 0 }, { "knob9", 5 }, { "knob10", 3 }, { "knob11", 6 }, { "os", 3 },
        { "TypeA power", 1 }, { "TypeB power", 0 }, { "TypeC power", 0 }, { "TypeD power", 0 },
    };

    for (const auto& [id, value] : changes)
    {
        setParameter (processor, id, value);
        size_t allocations = 0;

        for (int block = 0; block < 4; ++block)
        {
            auto fresh = noiseBlock (2, 256, block);
            AllocationCounter counter;
            process (processor, fresh);
            // Counts are summed over the four blocks, so an allocation delayed by a block or two
            // still fails this change.
            allocations += counter.count();
        }

        EXPECT_EQ (allocations, 0u) << "after " << id << " = " << value;
    }

    // The host's bypass, with "os" changing under it.
    for (const float os : { 2.0f, 0.0f, 3.0f })
    {
        setParameter (processor, "os", os);
        auto fresh = noiseBlock (2, 256, 9);
        juce::MidiBuffer midi;
        AllocationCounter counter;
        // The bypass path must also absorb an "os" change without allocating.
        processor.processBlockBypassed (fresh, midi);
        EXPECT_EQ (counter.count(), 0u) << "bypassed, os " << os;
    }
}

TEST_F (SignalChain, FirstBlockAfterTheFirstPreparationFadesInAndLaterOnesDoNot)
{
    prepare (48000.0, 2048);
    // The ramp is 960 samples at 48 kHz; the early window checks samples 1 to 120, the settled one
    // samples 1440 to 1695.
    const int rampLength = static_cast<int> (0.02 * 48000.0);

    juce::AudioBuffer<float> block (2, 2048);
    const auto fillWithSine = [&block]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                block.setSample (ch, i, 0.25f * std::sin (0.05f * static_cast<float> (i) + 0.3f));
    };

    fillWithSine();
    process (processor, block);

    // Every gain starts from silence: the first sample is all but silent, the ramp's early part quiet.
    EXPECT_LT (std::abs (block.getSample (0, 0)), 1.0e-6f);
    // The same sine fills both blocks, so the two windows differ only through the gain ramp.
    const float early = block.getMagnitude (0, 1, rampLength / 8);
    const float settled = block.getMagnitude (0, rampLength * 3 / 2, 256);
    EXPECT_LT (early, settled * 0.5f);

    // A later preparation jumps every gain to its target: no fade.
    processor.prepareToPlay (48000.0, 2048);
    fillWithSine();
    process (processor, block);
    // After a second prepareToPlay the early window must already reach half the settled level, so
    // no new fade-in runs.
    EXPECT_GT (block.getMagnitude (0, 1, rampLength / 8), settled * 0.5f);
}
