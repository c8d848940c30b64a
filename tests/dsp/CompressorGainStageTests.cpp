/*
 * Tests CompressorGainStage's static gain curve, how it applies gain to both channels, its
 * handling of NaN input, RMS detection and two-stage release. The fixture prepares a stage at 48
 * kHz. Each test sets the stage's public fields, calls settle() so the threshold and ratio
 * smoothers reach their targets, and then reads gainDecibels, which is negative when gain is being
 * reduced, after single samples.
 */
#include <gtest/gtest.h>

#include "dsp/CompressorGainStage.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr float rate = 48000.0f;

    // Only valid for levels above zero.
    float decibels (float level) { return 20.0f * std::log10 (level); }

    // A stage on its own: saturation off and both envelopes instant, as the stage builds itself.
    struct GainStageFixture : ::testing::Test
    {
        CompressorGainStage stage;

        void SetUp() override { stage.prepare (rate); }

        // Lets the threshold and ratio glides arrive, on silence.
        void settle()
        {
            // One second of samples at the fixture's rate.
            for (int i = 0; i < static_cast<int> (rate); ++i)
            {
                float l = 0.0f, r = 0.0f;
                stage.process (&l, &r, 0.0f);
            }

            // Exact equality: the smoothers must land exactly on their targets, not merely close
            // to them.
            ASSERT_EQ (stage.thresholdSmoother.current, stage.thresholdDecibels);
            ASSERT_EQ (stage.ratioSmoother.current, stage.ratio);
        }

        float process (float left, float right)
        {
            stage.process (&left, &right, 0.0f);
            return stage.gainDecibels;
        }
    };
}

TEST_F (GainStageFixture, StaticCurveWithFloorAndKnee)
{
    struct Case
    {
        const char* name;
        float threshold, ratio, left, right, kneeWidth, kneeLower, kneeUpper, expected;
    };

    // Detection uses the mean of the two magnitudes. For example, 2 and 2 give 2, which is 6.02 dB
    // over a 0 dB threshold; ratio 4 keeps a quarter of that, so the reduction is -4.515 dB. In
    // the knee case, the input sits 3 dB into a 6 dB knee, giving 0.75 × 3² / (2 × 6) = 0.5625 dB.
    // Below the floor, 1.5e-5 reads as -96 dB, which is 4 dB over -100, so ratio 2 gives -2.
    const Case cases[] = {
        { "ratio 1 never reduces", 0, 1, 4, 4, 0, 0, 0, 0 },
        { "below threshold", 0, 4, 0.9f, 0.9f, 0, 0, 0, 0 },
        { "above threshold", 0, 4, 2, 2, 0, 0, 0, -decibels (2) * 0.75f },
        { "mean of both magnitudes", 0, 4, -4, 0, 0, 0, 0, -decibels (2) * 0.75f },
        { "one loud channel at the mean of 1", 0, 4, 2, 0, 0, 0, 0, 0 },
        { "below the floor reads -96 dB", -100, 2, 1.5e-5f, 1.5e-5f, 0, 0, 0, -2 },
        { "just above the floor", -100, 2, 1e-4f, 1e-4f, 0, 0, 0, -10 },
        { "inside the knee", 0, 4, 1, 1, 6, -3, 3, -(3.0f / 6.0f * 0.5f * 0.75f * 3.0f) },
        { "above the knee", 0, 4, 2, 2, 6, -3, 3, -decibels (2) * 0.75f },
        { "knee off at zero width", 0, 4, 1, 1, 0, -3, 3, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Replacing the stage with a default-built one means no envelope or smoother state carries
        // over from the previous case.
        stage = CompressorGainStage();
        stage.prepare (rate);
        stage.thresholdDecibels = c.threshold;
        stage.ratio = c.ratio;
        stage.kneeWidth = c.kneeWidth;
        stage.kneeLower = c.kneeLower;
        stage.kneeUpper = c.kneeUpper;
        settle();

        EXPECT_NEAR (process (c.left, c.right), c.expected, 1e-4f);
    }
}

TEST_F (GainStageFixture, GainIsAppliedToBothChannels)
{
    stage.ratio = 2.0f;
    settle();

    float left = 4.0f, right = -2.0f;  // mean 3
    stage.process (&left, &right, 0.0f);

    // The mean of 3 is 9.54 dB over the threshold; ratio 2 halves that to a reduction of -4.77 dB,
    // converted here to a linear factor.
    const auto gain = std::pow (10.0f, -decibels (3.0f) * 0.5f / 20.0f);
    EXPECT_NEAR (left, 4.0f * gain, 1e-5f);
    EXPECT_NEAR (right, -2.0f * gain, 1e-5f);
}

TEST_F (GainStageFixture, NotANumberHoldsTheGain)
{
    stage.ratio = 4.0f;
    settle();

    const auto held = process (2.0f, 2.0f);
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    EXPECT_EQ (process (nan, nan), held);
    // The envelope holds the reduction as a positive number, hence the sign flip.
    EXPECT_EQ (stage.primaryEnvelope.envelope, -held);
    EXPECT_EQ (process (2.0f, 2.0f), held);
}

TEST_F (GainStageFixture, RmsDetectionReadsASineByItsRootMeanSquare)
{
    stage.ratio = 2.0f;
    stage.rmsDetection = true;
    settle();

    const auto twoPi = 6.2831853f;
    float gain = 0.0f, lowest = 0.0f;

    for (int i = 0; i < static_cast<int> (rate); ++i)
    {
        const auto x = 2.0f * std::sin (twoPi * 1000.0f * static_cast<float> (i) / rate);
        gain = process (x, x);
        lowest = std::min (lowest, gain);
    }

    // A sine with peak 2 has an RMS of √2, which is 3.01 dB; ratio 2 gives -1.505 dB. Peak
    // detection would instead give -3.01 dB.
    const auto expected = -decibels (2.0f / std::sqrt (2.0f)) * 0.5f;
    EXPECT_NEAR (gain, expected, 0.05f);
    EXPECT_GT (lowest, expected - 0.1f) << "peaks must not reach the detector";
}

TEST_F (GainStageFixture, TwoStageReleaseBlendsAFastAndASlowEnvelope)
{
    stage.ratio = 2.0f;
    stage.twoStageRelease = true;
    stage.secondaryEnvelope.releaseMs = 1000.0f;
    // Changing releaseMs takes effect only once setSampleRate recomputes the coefficient.
    stage.secondaryEnvelope.setSampleRate (rate);
    settle();

    const auto full = process (4.0f, 4.0f);
    // 4 is 12.04 dB over the threshold; ratio 2 halves that to -6.02 dB.
    EXPECT_NEAR (full, -decibels (4.0f) * 0.5f, 1e-4f);

    // The primary envelope lets go at once, the secondary hardly moves: half the reduction stays.
    EXPECT_NEAR (process (0.5f, 0.5f), full * 0.5f, 0.01f);
}
