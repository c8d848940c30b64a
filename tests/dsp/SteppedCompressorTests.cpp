/*
 * Exercises a stepped-control stereo compressor through its public setters and its exposed engine
 * state. The float version is fed one sample at a time, using constant pairs or seeded noise. Its
 * outputs and its smoothers, envelopes and gain stage are compared with closed-form values, with a
 * second prepared instance, or with the double-precision twin. The fixture prepares its compressor
 * at 48 kHz before each test. run() feeds a constant pair and remembers the last left output.
 * settleRatio() feeds a second of silence so the ratio glide has landed before gain reduction is
 * measured. Several tests build local compressors so each step starts from the same fresh state.
 */
#include <gtest/gtest.h>

#include "dsp/DoubleCompressor.h"
#include "dsp/FloatCompressor.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    constexpr float rate = 48000.0f;
    // 960 samples is 20 ms at 48 kHz (0.020 × 48000), the window in which the gain, ratio and
    // saturation glides are expected to cover 99 % of their step.
    constexpr int twentyMs = 960;

    // Linear amplitude to dB: 2.0 gives about 6.02 dB and 0.5 about -6.02 dB. A zero level gives
    // negative infinity, so every caller passes a positive level.
    float decibels (float level) { return 20.0f * std::log10 (level); }

    // Uniform noise in [-peak, peak]. A fixed seed makes each signal repeat exactly, so two
    // compressors under comparison hear identical input.
    std::vector<float> noise (size_t length, float peak, unsigned seed)
    {
        std::mt19937 engine (seed);
        std::uniform_real_distribution<float> distribution (-peak, peak);
        std::vector<float> samples (length);

        for (auto& s : samples)
            s = distribution (engine);

        return samples;
    }

    struct CompressorFixture : ::testing::Test
    {
        FloatCompressor compressor;

        void SetUp() override { compressor.prepare (rate); }

        // Gives tests direct read access to the ratio, envelope and saturation state of the gain
        // stage.
        const CompressorGainStage& stage() const { return compressor.getEngine().gainStage; }

        // Runs a constant pair n times and returns the last left output.
        float run (int n, float left, float right, float key = 0.0f)
        {
            for (int i = 0; i < n; ++i)
            {
                // Fresh copies on every pass, because processStereo overwrites its arguments in
                // place.
                auto l = left, r = right;
                compressor.processStereo (&l, &r, key);
                lastLeft = l;
            }

            return lastLeft;
        }

        // Lets the ratio glide arrive, on silence.
        void settleRatio()
        {
            // 48000 samples of silence is long enough for the ratio smoother to reach its target
            // exactly. The assertion guards every later measurement against a ratio that is still
            // gliding.
            run (static_cast<int> (rate), 0.0f, 0.0f);
            ASSERT_EQ (stage().ratioSmoother.current, stage().ratio);
        }

        float lastLeft = 0.0f;
    };
}

TEST_F (CompressorFixture, FreshCompressorIsTransparentAndReadsZero)
{
    FloatCompressor fresh;  // not even prepared: 44100 Hz, unity gains, ratio 1
    // Peaks up to 8 go well over 0 dBFS, yet an unprepared default compressor must still return
    // every sample bit-identical.
    const auto left = noise (4096, 8.0f, 1);
    const auto right = noise (4096, 8.0f, 2);

    for (size_t i = 0; i < left.size(); ++i)
    {
        auto l = left[i], r = right[i];
        fresh.processStereo (&l, &r, 0.0f);

        ASSERT_EQ (l, left[i]) << i;
        ASSERT_EQ (r, right[i]) << i;
        ASSERT_EQ (fresh.getGainReductionDecibels(), 0.0f) << i;
    }
}

TEST_F (CompressorFixture, PairsBelowZeroDbfsAreNeverReducedAtAnyRatio)
{
    const auto left = noise (2048, 0.99f, 3);
    const auto right = noise (2048, 0.99f, 4);

    // Covers every ratio step, 0 through 6, including the saturated step 6.
    for (int ratioIndex = 0; ratioIndex <= 6; ++ratioIndex)
    {
        SCOPED_TRACE (ratioIndex);

        FloatCompressor c;
        c.prepare (rate);
        // Instant attack (8) and release (7), so any reduction would show on the very sample that
        // caused it.
        c.setAttackIndex (8);
        c.setReleaseIndex (7);
        c.setRatioIndex (ratioIndex);

        for (size_t i = 0; i < left.size(); ++i)
        {
            auto l = left[i], r = right[i];
            c.processStereo (&l, &r, 0.0f);

            // Unity gains and no reduction: even the saturated ratio leaves the pair untouched.
            ASSERT_EQ (c.getGainReductionDecibels(), 0.0f) << i;
            ASSERT_EQ (l, left[i]) << i;
            ASSERT_EQ (r, right[i]) << i;
        }
    }
}

TEST_F (CompressorFixture, InstantAttackAndReleaseFollowTheComputedReduction)
{
    compressor.setAttackIndex (8);
    compressor.setReleaseIndex (7);
    compressor.setRatioIndex (1);
    settleRatio();

    // Coefficients of exactly 1 make the envelope jump straight to each new target.
    EXPECT_EQ (stage().primaryEnvelope.attackCoefficient, 1.0f);
    EXPECT_EQ (stage().primaryEnvelope.releaseCoefficient, 1.0f);

    // With ratio index 1, the expected reduction is half of the level's dB above 0 dBFS, i.e. a
    // 2:1 slope. Level 4 (about 12.04 dB) gives -6.02 dB, while levels 1, 0.5 and 0.1 give 0. The
    // list moves up and down so both instant directions are checked.
    for (const float level : { 2.0f, 1.0f, 4.0f, 0.5f, 2.0f, 8.0f, 0.1f })
    {
        SCOPED_TRACE (level);
        run (1, level, level);
        EXPECT_NEAR (compressor.getGainReductionDecibels(), std::min (0.0f, -decibels (level) * 0.5f), 1e-5f);
    }
}

TEST_F (CompressorFixture, SlowerStepsTakeLongerToReduce)
{
    // Attack index 0 (10 ms) is the slow end; 1 to 7 get faster; 8 is instant.
    float previous = 0.0f;

    // Each step starts fresh, rests a second on silence, then hears one sample at level 4 (about
    // 12 dB over) at ratio index 3. A faster attack must reach a deeper reduction on that first
    // sample, so each reading must be below the previous one, starting from 0.
    for (const int attackIndex : { 0, 1, 4, 7, 8 })
    {
        SCOPED_TRACE (attackIndex);
        FloatCompressor c;
        c.prepare (rate);
        c.setAttackIndex (attackIndex);
        c.setReleaseIndex (0);
        c.setRatioIndex (3);

        for (int i = 0; i < static_cast<int> (rate); ++i)
        {
            float l = 0.0f, r = 0.0f;
            c.processStereo (&l, &r, 0.0f);
        }

        float l = 4.0f, r = 4.0f;
        c.processStereo (&l, &r, 0.0f);
        EXPECT_LT (c.getGainReductionDecibels(), previous);
        previous = c.getGainReductionDecibels();
    }
}

TEST_F (CompressorFixture, GainsGlideNinetyNinePercentInTwentyMsThenSitExactly)
{
    struct Case { float inputDecibels, outputDecibels, target; };
    // Each case moves one gain to ±6 dB. The target is that gain's linear value, about 1.995 or
    // 0.501.
    const Case cases[] = {
        { 6.0f, 0.0f, std::pow (10.0f, 6.0f / 20.0f) },
        { 0.0f, 6.0f, std::pow (10.0f, 6.0f / 20.0f) },
        { -6.0f, 0.0f, std::pow (10.0f, -6.0f / 20.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputDecibels);

        FloatCompressor comp;
        comp.prepare (rate);
        comp.setInputGainDecibels (c.inputDecibels);
        comp.setOutputGainDecibels (c.outputDecibels);

        // Levels stay below 0 dBFS, so the ratio-1 stage passes the gain straight through.
        const auto probe = 0.25f;
        float out = 0.0f;

        for (int i = 0; i < twentyMs; ++i)
        {
            auto l = probe, r = probe;
            comp.processStereo (&l, &r, 0.0f);
            out = l / probe;
        }

        // Normalised progress, (observed gain - 1) / (target - 1), must be 0.99 after 960 samples:
        // the glide covers 99 % of the way in 20 ms.
        EXPECT_NEAR ((out - 1.0f) / (c.target - 1.0f), 0.99f, 0.001f);

        // A further 400 ms lets both smoothers land exactly on their targets, checked with exact
        // equality below.
        for (int i = 0; i < 20 * twentyMs; ++i)
        {
            auto l = probe, r = probe;
            comp.processStereo (&l, &r, 0.0f);
        }

        const auto& engine = comp.getEngine();
        EXPECT_EQ (engine.inputGainSmoother.current, engine.inputGainTarget);
        EXPECT_EQ (engine.gainProductSmoother.current, engine.gainProductTarget);
        // Picks whichever gain the case changed and checks that its stored target is the expected
        // linear value.
        EXPECT_EQ (c.inputDecibels != 0.0f ? engine.inputGainTarget : engine.outputGainTarget, c.target);
    }
}

TEST_F (CompressorFixture, OpposedInputAndOutputGainsKeepTheirProductWhileTheyGlide)
{
    // The threshold control moves the two gains in opposite directions by nearly the same amount.
    // With ratio 1 the pair's overall gain is their product: it must stay between its old and its
    // new value, moving one way only, while each gain glides.
    struct Case { float input, output; };
    // The start is -5/+6 dB, a sum of +1 dB. The first three steps keep the sum at +1 dB while
    // each gain moves by 25 dB, so the product must hold within 0.01 %. The last step moves the
    // sum to 0 dB.
    const Case steps[] = { { 20.0f, -19.0f }, { -5.0f, 6.0f }, { 20.0f, -19.0f }, { 0.0f, 0.0f } };
    const float probe = 0.01f;

    compressor.setInputGainDecibels (-5.0f);
    compressor.setOutputGainDecibels (6.0f);
    run (static_cast<int> (rate), probe, probe);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.input);
        // lastLeft / probe is the overall linear gain after the previous step has settled.
        const float before = lastLeft / probe;
        const float after = std::pow (10.0f, (step.input + step.output) / 20.0f);
        compressor.setInputGainDecibels (step.input);
        compressor.setOutputGainDecibels (step.output);

        float previous = before;

        for (int i = 0; i < static_cast<int> (rate) / 10; ++i)
        {
            const float gain = run (1, probe, probe) / probe;
            ASSERT_LE (gain, std::max (before, after) * 1.0001f) << i;
            ASSERT_GE (gain, std::min (before, after) * 0.9999f) << i;
            // Each change must share the sign of after - before, with a tolerance scaled by the
            // step to absorb float rounding. When before equals after, both sides are zero and
            // only the range bounds above apply.
            ASSERT_GE ((gain - previous) * (after - before), -1.0e-6f * std::abs (after - before)) << i;
            previous = gain;
        }

        run (static_cast<int> (rate), probe, probe);
        EXPECT_EQ (compressor.getEngine().inputGainSmoother.current, compressor.getEngine().inputGainTarget);
        EXPECT_NEAR (lastLeft / probe, after, after * 1.0e-5f);
    }
}

TEST_F (CompressorFixture, LeavingTheSaturatedRatioDropsTheBlendAtOnceAndGlidesTheRatio)
{
    // Index 6 is the saturated step: blend 1 at once and, once settled, a ratio of 16.
    compressor.setRatioIndex (6);
    EXPECT_EQ (stage().saturationBlend, 1.0f);
    settleRatio();
    EXPECT_EQ (stage().ratioSmoother.current, 16.0f);

    // Index 5 targets ratio 20. The blend drops to 0 immediately, while the ratio itself glides
    // from 16.
    compressor.setRatioIndex (5);
    EXPECT_EQ (stage().saturationBlend, 0.0f);
    EXPECT_EQ (stage().ratio, 20.0f);

    run (1, 0.0f, 0.0f);
    EXPECT_GT (stage().ratioSmoother.current, 16.0f);
    // One sample in, the glide has barely left 16.
    EXPECT_LT (stage().ratioSmoother.current, 16.1f);

    run (twentyMs - 1, 0.0f, 0.0f);
    // After 20 ms it has covered 99 % of the 4-point step: 16 + 0.99 × 4 = 19.96.
    EXPECT_NEAR (stage().ratioSmoother.current, 16.0f + 0.99f * 4.0f, 0.005f);

    settleRatio();
    EXPECT_EQ (stage().ratioSmoother.current, 20.0f);
}

TEST_F (CompressorFixture, SaturationFadesInByGainReductionAndOutAfterLeavingRatioSix)
{
    compressor.setAttackIndex (8);
    compressor.setReleaseIndex (7);

    // Wet share by gain: none at 0 dB, half at -3 dB, all at -6 dB and below (ratio 16:1).
    struct Case { float level, wetShare; };
    // At 16:1, levels 3.2 and 6.4 dB over 0 dBFS give reductions of 3.2 × 15/16 = 3 dB and 6.4 ×
    // 15/16 = 6 dB, the half and full points of the wet share. 0.9 stays below 0 dBFS.
    const Case cases[] = {
        { 0.9f, 0.0f },
        { std::pow (10.0f, 3.2f / 20.0f), 0.5f },
        { std::pow (10.0f, 6.4f / 20.0f), 1.0f },
        { 4.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        compressor.setRatioIndex (6);
        // A second per level lets the mix smoother settle. Ratio index 6 is set again each pass,
        // and the instant envelope makes the previous level irrelevant.
        run (static_cast<int> (rate), c.level, c.level);
        EXPECT_NEAR (stage().saturation.mixSmoother.current, c.wetShare, 1e-3f);
    }

    // At full wet share the pair leaves as tanh of its level, then takes the compressor's gain.
    const auto out = run (1, 4.0f, 4.0f);
    EXPECT_EQ (stage().saturation.mixSmoother.current, 1.0f);
    // Expected output: tanh(4) ≈ 0.9993, times the linear form of the reported reduction.
    EXPECT_NEAR (out, std::tanh (4.0f) * std::pow (10.0f, compressor.getGainReductionDecibels() / 20.0f), 1e-6f);

    compressor.setRatioIndex (5);
    run (1, 4.0f, 4.0f);
    // One sample after leaving ratio 6, the wet share has only begun to fall.
    EXPECT_GT (stage().saturation.mixSmoother.current, 0.9f) << "saturation must fade out, not stop";

    run (twentyMs - 1, 4.0f, 4.0f);
    // After 20 ms it has fallen 99 % of the way from 1, to about 0.01 at most.
    EXPECT_LT (stage().saturation.mixSmoother.current, 0.0101f);
}

TEST_F (CompressorFixture, SilencePassesUnchangedAndKeepsTheSaturationBend)
{
    compressor.setAttackIndex (8);
    compressor.setReleaseIndex (7);
    compressor.setRatioIndex (6);
    // A second at level 3 on ratio 6 drives the saturation envelope below 0.5, which gives a
    // recognisable value to watch.
    run (static_cast<int> (rate), 3.0f, 3.0f);

    const auto bend = stage().saturation.envelope.envelope;
    ASSERT_LT (bend, 0.5f);

    for (int i = 0; i < 1000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        compressor.processStereo (&l, &r, 0.0f);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }

    // A thousand silent samples must move neither the output nor that envelope.
    EXPECT_EQ (stage().saturation.envelope.envelope, bend);
}

TEST_F (CompressorFixture, PrepareKeepsTheStateAndRetimesTheSteps)
{
    compressor.setAttackIndex (1);
    compressor.setReleaseIndex (6);
    compressor.setRatioIndex (3);
    compressor.setInputGainDecibels (6.0f);
    run (100, 4.0f, 4.0f);

    const auto& engine = compressor.getEngine();
    const auto gain = compressor.getGainReductionDecibels();
    const auto envelope = stage().primaryEnvelope.envelope;
    const auto inputGain = engine.inputGainSmoother.current;
    const auto ratio = stage().ratioSmoother.current;
    ASSERT_LT (gain, 0.0f);
    ASSERT_LT (inputGain, engine.inputGainTarget);

    // Changing the rate must keep every running value bit-exact while recomputing the time
    // coefficients.
    compressor.prepare (96000.0f);

    EXPECT_EQ (compressor.getGainReductionDecibels(), gain);
    EXPECT_EQ (stage().primaryEnvelope.envelope, envelope);
    EXPECT_EQ (engine.inputGainSmoother.current, inputGain);
    EXPECT_EQ (stage().ratioSmoother.current, ratio);
    // attackMs stays the table value for attack index 1, 0.8 ms. Only the coefficients depend on
    // the rate.
    EXPECT_EQ (stage().primaryEnvelope.attackMs, 0.8f);

    // A reference prepared directly at 96 kHz supplies the coefficients that the retimed
    // compressor must match exactly.
    FloatCompressor reference;
    reference.prepare (96000.0f);
    reference.setAttackIndex (1);
    reference.setReleaseIndex (6);
    const auto& expected = reference.getEngine().gainStage;
    EXPECT_EQ (stage().primaryEnvelope.attackCoefficient, expected.primaryEnvelope.attackCoefficient);
    EXPECT_EQ (stage().primaryEnvelope.releaseCoefficient, expected.primaryEnvelope.releaseCoefficient);
    EXPECT_EQ (engine.inputGainSmoother.coefficient, reference.getEngine().inputGainSmoother.coefficient);
    EXPECT_EQ (stage().saturation.mixSmoother.coefficient, expected.saturation.mixSmoother.coefficient);
}

TEST_F (CompressorFixture, ExternalKeyDrivesTheDetectorThroughTheInputGain)
{
    compressor.setAttackIndex (8);
    compressor.setReleaseIndex (7);
    compressor.setRatioIndex (3);  // 8:1
    compressor.setInputGainDecibels (6.0f);
    settleRatio();

    // Without the key flag the key argument is ignored, and the key gain does not glide.
    const auto signal = noise (512, 0.3f, 5);
    // The twin never gets the key flag and is fed a zero key. Matching outputs therefore show that
    // the 100 passed to the flagless compressor has no effect.
    FloatCompressor twin;
    twin.prepare (rate);
    twin.setAttackIndex (8);
    twin.setReleaseIndex (7);
    twin.setRatioIndex (3);
    twin.setInputGainDecibels (6.0f);

    // A second of silence so the twin's ratio glide matches the already settled compressor.
    for (int i = 0; i < static_cast<int> (rate); ++i)
    {
        float l = 0.0f, r = 0.0f;
        twin.processStereo (&l, &r, 0.0f);
    }

    for (const auto x : signal)
    {
        auto a = x, b = x, c = x, d = x;
        compressor.processStereo (&a, &b, 100.0f);
        twin.processStereo (&c, &d, 0.0f);
        ASSERT_EQ (a, c);
    }

    // With the key off, the key gain smoother stays at its starting value of 1 and does not follow
    // the +6 dB input gain.
    EXPECT_EQ (compressor.getEngine().keyGainSmoother.current, 1.0f);

    // With it, a quiet signal is reduced by the loud key, scaled by the gliding input gain.
    compressor.setExternalKey (true);
    // Key 4 is about 12.04 dB; at 8:1 that alone gives -12.04 × 0.875 ≈ -10.54 dB. The key gain
    // starts at 1 and glides upward, so the first keyed sample must reduce at least that much.
    run (1, 0.1f, 0.1f, 4.0f);
    EXPECT_LT (compressor.getGainReductionDecibels(), -decibels (4.0f) * 0.875f + 0.01f);

    run (20 * twentyMs, 0.1f, 0.1f, 4.0f);
    // Settled, the key is scaled by the full +6 dB: 4 × 1.995 ≈ 7.98, about 18.04 dB, giving 18.04
    // × 0.875 ≈ -15.79 dB.
    const auto scaledKey = 4.0f * std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_NEAR (compressor.getGainReductionDecibels(), -decibels (scaledKey) * 0.875f, 1e-4f);

    // With instant release the reduction returns to 0 on the next sample, even though the signal
    // itself is at level 4.
    run (1, 4.0f, 4.0f, 0.0f);
    EXPECT_EQ (compressor.getGainReductionDecibels(), 0.0f) << "a silent key means no reduction";
}

TEST_F (CompressorFixture, MonoEqualsStereoWithEqualChannels)
{
    FloatCompressor stereo;

    // Both get identical settings. The fixture's compressor was already prepared and is simply
    // prepared again.
    for (auto* c : { &compressor, &stereo })
    {
        c->prepare (rate);
        c->setAttackIndex (4);
        c->setReleaseIndex (3);
        c->setRatioIndex (6);
        c->setInputGainDecibels (12.0f);
        c->setOutputGainDecibels (-11.0f);
    }

    for (const auto x : noise (24000, 1.0f, 6))
    {
        auto mono = x, left = x, right = x;
        compressor.processMono (&mono, 0.0f);
        stereo.processStereo (&left, &right, 0.0f);

        // Mono must match the left output of a stereo pair with equal channels, bit for bit, and
        // so must the meter.
        ASSERT_EQ (mono, left);
        ASSERT_EQ (compressor.getGainReductionDecibels(), stereo.getGainReductionDecibels());
    }
}

TEST_F (CompressorFixture, DoubleTwinAgreesToSinglePrecision)
{
    DoubleCompressor twin;
    twin.prepare (rate);

    // One second each at ratio 2 and at the saturated ratio 6. State carries over from the first
    // pass into the second.
    for (const auto ratioIndex : { 2, 6 })
    {
        SCOPED_TRACE (ratioIndex);

        compressor.setAttackIndex (2);
        compressor.setReleaseIndex (4);
        compressor.setRatioIndex (ratioIndex);
        compressor.setInputGainDecibels (15.0f);
        compressor.setOutputGainDecibels (-14.0f);
        twin.setAttackIndex (2);
        twin.setReleaseIndex (4);
        twin.setRatioIndex (ratioIndex);
        twin.setInputGainDecibels (15.0);
        twin.setOutputGainDecibels (-14.0);

        const auto left = noise (48000, 1.0f, 7);
        const auto right = noise (48000, 1.0f, 8);
        double worst = 0.0;

        for (size_t i = 0; i < left.size(); ++i)
        {
            auto fl = left[i], fr = right[i];
            double dl = left[i], dr = right[i];
            compressor.processStereo (&fl, &fr, 0.0f);
            twin.processStereo (&dl, &dr, 0.0);
            worst = std::max ({ worst, std::abs (fl - dl), std::abs (fr - dr) });
        }

        // The largest absolute sample difference over both channels must stay below 1e-5.
        EXPECT_LT (worst, 1e-5);
    }
}

TEST_F (CompressorFixture, IndexesOutsideTheTablesAreIgnored)
{
    compressor.setAttackIndex (1);
    compressor.setReleaseIndex (6);
    compressor.setRatioIndex (6);

    // Indexes just past each table, and -1, are all rejected. The earlier settings must survive:
    // attack index 1 at 0.8 ms, release index 6 at 50 ms, ratio index 6 at 16 with full blend.
    compressor.setAttackIndex (9);
    compressor.setReleaseIndex (8);
    compressor.setRatioIndex (7);
    compressor.setAttackIndex (-1);
    compressor.setReleaseIndex (-1);
    compressor.setRatioIndex (-1);

    EXPECT_EQ (stage().primaryEnvelope.attackMs, 0.8f);
    EXPECT_EQ (stage().primaryEnvelope.releaseMs, 50.0f);
    EXPECT_EQ (stage().ratio, 16.0f);
    EXPECT_EQ (stage().saturationBlend, 1.0f);
}

TEST_F (CompressorFixture, NothingAllocatesPerSample)
{
    DoubleCompressor twin;
    twin.prepare (rate);
    const auto signal = noise (4800, 4.0f, 9);

    // Counts allocations while the counter lives. Every setter, both process paths and the meter
    // run on every sample, in both precisions.
    AllocationCounter allocations;

    for (const auto x : signal)
    {
        compressor.setExternalKey (x > 0.0f);
        compressor.setAttackIndex (4);
        compressor.setReleaseIndex (3);
        compressor.setRatioIndex (6);
        compressor.setInputGainDecibels (x);
        compressor.setOutputGainDecibels (-x);

        auto l = x, r = -x, m = x;
        compressor.processStereo (&l, &r, x);
        compressor.processMono (&m, x);
        (void) compressor.getGainReductionDecibels();

        twin.setRatioIndex (2);
        twin.setInputGainDecibels (x);
        double dl = x, dr = -x, dm = x;
        twin.processStereo (&dl, &dr, 0.0);
        twin.processMono (&dm, 0.0);
    }

    EXPECT_EQ (allocations.count(), 0u);
}

TEST_F (CompressorFixture, ResetForgetsEvenAPoisonedStateAndKeepsTheSettings)
{
    // An infinite sample leaves the envelope NaN; a reset brings the compressor to the state of one
    // that has been settled on the same settings and has heard nothing, to the bit.
    const auto configure = [] (FloatCompressor& c)
    {
        c.setAttackIndex (4);
        c.setReleaseIndex (3);
        c.setRatioIndex (6);
        c.setInputGainDecibels (10.0f);
        c.setOutputGainDecibels (-9.0f);
    };

    configure (compressor);
    run (2000, 0.8f, -0.8f);
    // One infinite left sample poisons the state. The 100 ordinary samples after it confirm that
    // the NaN persists in the gain stage.
    run (1, std::numeric_limits<float>::infinity(), 0.5f);
    run (100, 0.5f, 0.5f);
    ASSERT_TRUE (std::isnan (stage().gainDecibels));

    compressor.reset();

    // The reference is prepared, configured and reset, so both compressors start the comparison
    // from a reset with identical settings.
    FloatCompressor settled;
    settled.prepare (rate);
    configure (settled);
    settled.reset();

    const auto input = noise (4000, 1.0f, 9);

    // Reads the noise two samples at a time as a stereo pair. 4000 is even, so i + 1 stays in
    // range.
    for (size_t i = 0; i < input.size(); i += 2)
    {
        float l = input[i], r = input[i + 1], lSettled = l, rSettled = r;
        compressor.processStereo (&l, &r, 0.0f);
        settled.processStereo (&lSettled, &rSettled, 0.0f);
        ASSERT_EQ (l, lSettled) << i;
        ASSERT_EQ (r, rSettled) << i;
    }

    // Confirms that the compared run produced real reduction rather than two matching idle paths.
    EXPECT_LT (stage().gainDecibels, -1.0f);
}
