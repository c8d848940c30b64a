/*
 * Tests OnePoleSmoother and AttackReleaseEnvelope: how long a glide takes under each
 * TimeCoefficient numerator, that the smoother lands exactly on its target and stays there, what
 * zero time and a change of sample rate do, and how the envelope chooses between attack and
 * release and holds on NaN.
 */
#include <gtest/gtest.h>

#include "dsp/AttackReleaseEnvelope.h"
#include "dsp/OnePoleSmoother.h"

#include <cmath>
#include <limits>

namespace
{
    // Steps the smoother until it returns the target, up to a bound; returns the steps taken.
    int stepsUntilSettled (OnePoleSmoother& smoother, float target, int bound)
    {
        for (int i = 1; i <= bound; ++i)
            if (smoother.next (target) == target)
                return i;

        return -1;
    }
}

TEST (OnePoleSmoother, GlidesNinetyNinePercentInItsTimeThenSitsExactlyOnTarget)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);

        OnePoleSmoother smoother { 20.0f, TimeCoefficient::settlingNumerator, 0.0f };
        smoother.setSampleRate (rate);

        // At 48 kHz, 20 ms is 960 samples and 1 ms is 48.
        const auto twentyMs = static_cast<int> (0.02f * rate);
        const auto oneMs = static_cast<int> (0.001f * rate);
        float value = 0.0f;

        for (int i = 0; i < twentyMs - oneMs; ++i)
            value = smoother.next (1.0f);

        EXPECT_LT (value, 0.988f) << "a millisecond early the glide must still be short of 99%";

        for (int i = 0; i < oneMs; ++i)
            value = smoother.next (1.0f);

        // With the settling numerator, exactly 1% of the step remains once the set time has
        // elapsed.
        EXPECT_NEAR (1.0f - value, 0.01f, 0.0001f);

        ASSERT_GT (stepsUntilSettled (smoother, 1.0f, twentyMs * 20), 0) << "the glide never reached its target";

        // Once it has arrived, further steps must keep returning the target exactly.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (smoother.next (1.0f), 1.0f);

        EXPECT_EQ (smoother.current, 1.0f);
    }
}

TEST (OnePoleSmoother, TimeConstantNumeratorLeavesAboutAThirdAfterItsTime)
{
    OnePoleSmoother smoother { 30.0f, TimeCoefficient::timeConstantNumerator, 0.0f };
    smoother.setSampleRate (48000.0f);

    float value = 0.0f;

    // 30 ms at 48 kHz is 1440 samples. One time constant leaves e^-1 ≈ 0.368 of the step.
    for (int i = 0; i < 1440; ++i)
        value = smoother.next (1.0f);

    EXPECT_NEAR (1.0f - value, 0.367f, 0.001f);
}

TEST (OnePoleSmoother, ZeroTimeJumpsAndRateChangeKeepsTheValue)
{
    OnePoleSmoother smoother { 0.0f, TimeCoefficient::settlingNumerator, 0.0f };
    // A zero time moves straight to the target in one step.
    EXPECT_EQ (smoother.next (0.7f), 0.7f);

    smoother.setTimeMs (20.0f);
    const auto before = smoother.next (0.2f);
    smoother.setSampleRate (96000.0f);

    EXPECT_EQ (smoother.current, before) << "a new rate changes the speed, not the value";
    const auto after = smoother.next (0.2f);
    // At twice the rate each step covers less, so the value still falls toward 0.2 without
    // reaching it.
    EXPECT_LT (after, before);
    EXPECT_GT (after, 0.2f);
}

TEST (AttackReleaseEnvelope, RisesWithAttackFallsWithReleaseAndHoldsOnNaN)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float envelope, input, returned; };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.5f },  // rising: attack coefficient 0.5
        { 1.0f, 0.0f, 0.9f },  // falling: release coefficient 0.1
        { 0.3f, 0.3f, 0.3f },  // equal: unchanged
        { 0.3f, nan, 0.3f },   // not a number: holds
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);

        AttackReleaseEnvelope envelope;
        envelope.attackCoefficient = 0.5f;
        envelope.releaseCoefficient = 0.1f;
        envelope.envelope = c.envelope;

        // Each case moves by the coefficient's fraction of the gap: 0 + 0.5 × (1 − 0) = 0.5, and 1
        // + 0.1 × (0 − 1) = 0.9.
        EXPECT_FLOAT_EQ (envelope.process (c.input), c.returned);
        EXPECT_FLOAT_EQ (envelope.envelope, c.returned);
    }
}

TEST (AttackReleaseEnvelope, SampleRateRecomputesBothSpeedsAndKeepsTheEnvelope)
{
    AttackReleaseEnvelope envelope;
    envelope.numerator = TimeCoefficient::timeConstantNumerator;
    envelope.attackMs = 10.0f;
    envelope.releaseMs = 100.0f;
    envelope.envelope = 0.25f;
    envelope.setSampleRate (48000.0f);

    EXPECT_EQ (envelope.envelope, 0.25f);

    envelope.envelope = 0.0f;
    float value = 0.0f;

    // 480 samples is the 10 ms attack at 48 kHz, so the value rises to 1 − e^-1 ≈ 0.633.
    for (int i = 0; i < 480; ++i)
        value = envelope.process (1.0f);

    EXPECT_NEAR (value, 0.633f, 0.001f);

    // 4800 samples is the 100 ms release, which leaves e^-1 of the level the value started from.
    for (int i = 0; i < 4800; ++i)
        value = envelope.process (0.0f);

    EXPECT_NEAR (value / 0.633f, 0.367f, 0.002f);
}
