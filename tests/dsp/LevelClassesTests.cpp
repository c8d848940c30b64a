/*
 * Tests three level-processing classes and checks that none allocates while processing.
 * EnvelopeFollower jumps straight to any louder magnitude and otherwise decays with a 0.1 s time
 * constant. RmsWindow keeps a ring of squared per-block values sized from the window length,
 * counting empty slots as zero. MonoBlend ramps each amount change across one block, crossfading
 * toward the half-sum of the two channels. A shared AllocationCounter checks that repeated
 * processing after preparation allocates nothing.
 */
#include <gtest/gtest.h>

#include "dsp/EnvelopeFollower.h"
#include "dsp/MonoBlend.h"
#include "dsp/RmsWindow.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

TEST (EnvelopeFollower, JumpsToPeaksAndReleasesWithATenthOfASecond)
{
    EnvelopeFollower follower (48000.0f);

    EXPECT_EQ (follower.process (1.0f), 1.0f);
    // The release factor is exp(−1 / (0.1 · 48000)) = exp(−1/4800) per sample.
    EXPECT_NEAR (follower.process (0.0f), std::exp (-1.0f / 4800.0f), 1e-6f);

    float value = 0.0f;

    // Together with the call above this makes 4800 release steps, so the value is e⁻¹ ≈ 0.3679.
    for (int i = 1; i < 4800; ++i)
        value = follower.process (0.0f);

    EXPECT_NEAR (value, 0.3679f, 0.0005f);
}

TEST (EnvelopeFollower, CountsMagnitudesAndHoldsOnAnEqualInput)
{
    EnvelopeFollower follower (44100.0f);

    EXPECT_EQ (follower.process (-0.5f), 0.5f);
    // An equal magnitude holds the envelope instead of starting its decay.
    EXPECT_EQ (follower.process (0.5f), 0.5f);
    EXPECT_EQ (follower.process (-0.75f), 0.75f);
}

TEST (EnvelopeFollower, NewSampleRateDropsTheEnvelope)
{
    EnvelopeFollower follower (48000.0f);
    follower.process (1.0f);

    // A rate change clears the envelope even when the rate is the same.
    follower.setSampleRate (48000.0f);
    EXPECT_EQ (follower.process (0.0f), 0.0f);

    follower.setSampleRate (96000.0f);
    follower.process (1.0f);
    float value = 0.0f;

    // At 96 kHz, 0.1 s is 9600 samples, which again gives e⁻¹.
    for (int i = 0; i < 9600; ++i)
        value = follower.process (0.0f);

    EXPECT_NEAR (value, 0.3679f, 0.0005f) << "the release time stays 0.1 s at the new rate";
}

TEST (RmsWindow, RingCoversTheWindowAndStoresSquares)
{
    struct Case { float pushed; float expectedRms; };

    // 300 ms at 48000 Hz in blocks of 512 is 28.125 blocks: a ring of 28, every slot counting.
    const Case cases[] = {
        { 1.0f, std::sqrt (1.0f / 28.0f) },
        { -2.0f, std::sqrt (4.0f / 28.0f) },
        { 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A single push into an empty ring averages over all 28 slots, for example 4/28 for −2.
        SCOPED_TRACE (c.pushed);
        RmsWindow window;
        window.prepare (48000.0f, 512.0f, 300);
        window.push (c.pushed);
        EXPECT_FLOAT_EQ (window.getRms(), c.expectedRms);
    }
}

TEST (RmsWindow, WrapsOverTheOldestAndPrepareClears)
{
    RmsWindow window;
    window.prepare (48000.0f, 512.0f, 300);

    for (int i = 0; i < 28; ++i)
        window.push (1.0f);

    EXPECT_FLOAT_EQ (window.getRms(), 1.0f);

    window.push (3.0f);
    // The 29th push overwrites the oldest 1, leaving 27 ones and one 9.
    EXPECT_FLOAT_EQ (window.getRms(), std::sqrt ((27.0f + 9.0f) / 28.0f));

    window.prepare (48000.0f, 512.0f, 300);
    EXPECT_EQ (window.getRms(), 0.0f);

    window.push (1.0f);
    EXPECT_FLOAT_EQ (window.getRms(), std::sqrt (1.0f / 28.0f)) << "writing starts again at the first slot";
}

// Each case gives an empty ring: never prepared, 10 ms · 48000 / 512 ≈ 0.94 truncating to no
// slots, a zero block size, or a negative window. Pushes are then ignored and the RMS reads 0.
TEST (RmsWindow, EmptyRingsIgnorePushesAndReadZero)
{
    struct Case { const char* name; float rate, blockSize; int windowMs; };
    const Case cases[] = {
        { "never prepared", 0, 0, 0 },
        { "window shorter than a block", 48000, 512, 10 },
        { "block size 0", 48000, 0, 300 },
        { "negative window", 48000, 512, -300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RmsWindow window;

        if (c.rate > 0)
            window.prepare (c.rate, c.blockSize, c.windowMs);

        window.push (5.0f);
        EXPECT_EQ (window.getRms(), 0.0f);
    }
}

namespace
{
    // The buffer length comes from left, so right must not be longer.
    juce::AudioBuffer<float> stereoBlock (std::initializer_list<float> left, std::initializer_list<float> right)
    {
        juce::AudioBuffer<float> buffer (2, static_cast<int> (left.size()));
        int i = 0;

        for (auto x : left)
            buffer.setSample (0, i++, x);

        i = 0;

        for (auto x : right)
            buffer.setSample (1, i++, x);

        return buffer;
    }
}

TEST (MonoBlend, AmountZeroLeavesTheBlockAlone)
{
    // No setAmount call is made, so the default amount must leave every sample bit-identical.
    MonoBlend blend;
    blend.prepare (48000.0f, 4);

    auto buffer = stereoBlock ({ 0.1f, -0.7f, 0.3f, 1.0f }, { 0.9f, 0.2f, -0.4f, 0.0f });
    const auto original = buffer;
    blend.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (MonoBlend, ChangeRampsOverOneBlockThenHoldsTheHalfSum)
{
    MonoBlend blend;
    blend.prepare (48000.0f, 4);
    blend.setAmount (1.0f);

    // Left 1, right 0: half-sum 0.5. Dry falls 1 -> 0 and wet rises 0 -> 1 over the block.
    auto ramp = stereoBlock ({ 1, 1, 1, 1 }, { 0, 0, 0, 0 });
    blend.process (ramp);

    // Wet gain rises by 1/4 per sample from 0, so the block ends at 0.75, not 1. Sample 1: left =
    // 0.75 · 1 + 0.25 · 0.5 = 0.875 and right = 0.25 · 0.5 = 0.125.
    const float expectedLeft[] = { 1.0f, 0.875f, 0.75f, 0.625f };
    const float expectedRight[] = { 0.0f, 0.125f, 0.25f, 0.375f };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (ramp.getSample (0, i), expectedLeft[i]) << i;
        EXPECT_FLOAT_EQ (ramp.getSample (1, i), expectedRight[i]) << i;
    }

    auto steady = stereoBlock ({ 0.1f, -0.7f, 0.3f, 1.0f }, { 0.9f, 0.2f, -0.4f, 0.0f });
    const auto original = steady;
    // Once the ramp has finished, a full amount replaces both channels with the half-sum.
    blend.process (steady);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (steady.getSample (ch, i), 0.5f * (original.getSample (0, i) + original.getSample (1, i)));
}

TEST (MonoBlend, BlockLongerThanPreparedFollowsTheSameRamp)
{
    MonoBlend reference, small;
    reference.prepare (48000.0f, 8);
    // Preparing for 3 samples and then processing 8 must still spread the ramp over the 8 actually
    // given.
    small.prepare (48000.0f, 3);

    for (auto* b : { &reference, &small })
        b->setAmount (0.5f);

    auto expected = stereoBlock ({ 1, 2, 3, 4, 5, 6, 7, 8 }, { -1, 0, 1, 0, -1, 0, 1, 0 });
    auto actual = expected;
    reference.process (expected);
    small.process (actual);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), 1e-6f) << ch << " " << i;
}

TEST (LevelClasses, NothingAllocatesWhileProcessing)
{
    EnvelopeFollower follower (48000.0f);
    RmsWindow window;
    window.prepare (48000.0f, 64.0f, 300);
    MonoBlend blend;
    blend.prepare (48000.0f, 64);
    juce::AudioBuffer<float> buffer (2, 64);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, static_cast<float> (i - ch * 32) / 64.0f);

    // Counting starts here, after every buffer and object has been prepared.
    AllocationCounter allocations;

    for (int block = 0; block < 100; ++block)
    {
        for (int i = 0; i < 64; ++i)
            follower.process (static_cast<float> (i) * 0.01f);

        window.push (0.5f);
        (void) window.getRms();
        // The amount cycles through 0, 0.5 and 1, so a new ramp starts on every block.
        blend.setAmount (static_cast<float> (block % 3) * 0.5f);
        blend.process (buffer);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
