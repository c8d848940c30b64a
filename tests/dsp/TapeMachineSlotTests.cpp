/*
 * Checks TapeMachineSlot through its public calls, in the order the slot needs them: build it from
 * a machine type and variant, optionally set an oversampling index or solver mode, prepare it with
 * a rate and block size, then pass blocks in place through process. The tests read each channel's
 * hysteresis model back through getHysteresis, both to compare its fields and to plant start
 * states before processing. Inputs come from makeBuffer, which is deterministic, so two buffers
 * made with the same arguments match sample for sample and one slot can be checked against an
 * identically fed twin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/TapeMachineSlot.h"
#include "tests/dsp/TapeTestSignals.h"
#include "tests/support/AudioChecks.h"

namespace
{
    // Channel ch uses seed + ch, so the channels differ; for example, seed 7 with two channels
    // uses seeds 7 and 8. The same arguments always give the same buffer, and the double signal is
    // narrowed to float.
    juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, double sampleRate, uint32_t seed)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto signal = TapeTestSignals::musicLike (sampleRate, numSamples, seed + (uint32_t) ch);

            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, static_cast<float> (signal[(size_t) i]));
        }

        return buffer;
    }

    // Uses an exact comparison against zero, so any nonzero residue, however small, counts as
    // sound. A buffer with no channels or samples counts as silent.
    bool isSilent (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (buffer.getSample (ch, i) != 0.0f)
                    return false;

        return true;
    }
}

TEST (TapeMachineSlot, MachineTableSetsGainsAndTapeParameters)
{
    // Types 0 to 4 with variants 0 and 1 each have their own values. The last two rows, an
    // out-of-table type and an out-of-table variant, expect unity gains and 0.5 for all three
    // model arguments.
    struct Case { int type, variant; float inGain, outGain, drive, width, saturation; };
    const Case cases[] {
        { 0, 0, 0.3f, 8.3f, 0.82f, 0.65f, 0.7f },
        { 0, 1, 0.3f, 3.7f, 0.82f, 0.65f, 0.7f },
        { 1, 0, 0.3f, 4.8f, 0.82f, 0.7f, 0.6f },
        { 1, 1, 0.3f, 9.5f, 0.82f, 0.1f, 0.6f },
        { 2, 0, 0.5f, 1.2f, 0.8f, 0.7f, 0.6f },
        { 2, 1, 0.18f, 1.5f, 1.15f, 0.1f, 0.7f },
        { 3, 0, 0.18f, 1.2f, 0.82f, 0.65f, 0.7f },
        { 3, 1, 0.18f, 1.3f, 1.15f, 0.1f, 0.7f },
        { 4, 0, 0.18f, 7.148f, 0.82f, 0.1f, 0.7f },
        { 4, 1, 0.18f, 6.1f, 1.15f, 0.1f, 0.7f },
        { 5, 0, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f },
        { 0, 2, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        const TapeMachineSlot slot (c.type, c.variant);
        // The expected model is built through the same setParameters call, so the test compares
        // the resulting fields without restating how they are derived. Exact equality means the
        // slot must pass exactly these three values.
        JilesAthertonHysteresis expected;
        expected.setParameters (c.drive, c.width, c.saturation);

        EXPECT_EQ (slot.getInputGain(), c.inGain) << c.type << ", " << c.variant;
        EXPECT_EQ (slot.getOutputGain(), c.outGain) << c.type << ", " << c.variant;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& h = slot.getHysteresis (ch);
            EXPECT_EQ (h.M_s, expected.M_s) << c.type << ", " << c.variant;
            EXPECT_EQ (h.a, expected.a) << c.type << ", " << c.variant;
            EXPECT_EQ (h.c, expected.c) << c.type << ", " << c.variant;
            // Both the N_iter check and the 48000 check run on an unprepared slot.
            EXPECT_EQ (h.N_iter, 4);
            EXPECT_EQ (h.fs, 48000.0) << "the model keeps its own rate until the slot is prepared";
        }
    }
}

TEST (TapeMachineSlot, SilenceStaysSilent)
{
    // Index 0 runs without oversampling and index 2 runs at four times the rate. Eight blocks give
    // the convolution and filters time to spread any stray value across later blocks.
    for (const int index : { 0, 2 })
    {
        TapeMachineSlot slot (0, 0);
        slot.setOversamplingIndex (index);
        slot.prepare (44100.0, 256);

        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            slot.process (buffer);
            ASSERT_TRUE (isSilent (buffer)) << "index " << index << " block " << block;
        }
    }
}

TEST (TapeMachineSlot, OversamplingIndexRetunesTheHysteresisOnce)
{
    TapeMachineSlot slot (0, 0);
    slot.prepare (44100.0, 512);
    EXPECT_EQ (slot.getHysteresis (0).fs, 44100.0);

    // Prepared at 44100, index 2 gives a factor of 4, so both models expect 44100 * 4 = 176400.
    slot.setOversamplingIndex (2);
    EXPECT_EQ (slot.getOversamplingFactor(), 4);
    EXPECT_EQ (slot.getHysteresis (0).fs, 176400.0);
    EXPECT_EQ (slot.getHysteresis (1).fs, 176400.0);
    EXPECT_EQ (slot.getHysteresis (1).T, 1.0 / 176400.0);

    // The same index again leaves the model alone.
    slot.getHysteresis (0).setSampleRate (1000.0);
    slot.getHysteresis (1).setSampleRate (1000.0);
    slot.setOversamplingIndex (2);
    EXPECT_EQ (slot.getHysteresis (0).fs, 1000.0);
    EXPECT_EQ (slot.getHysteresis (1).fs, 1000.0);

    // An index without an oversampler is ignored.
    const int latency = slot.getLatencySamples();
    // These indices lie below and above the valid range. Factor and latency must keep the values
    // set by index 2.
    slot.setOversamplingIndex (5);
    slot.setOversamplingIndex (-1);
    EXPECT_EQ (slot.getOversamplingFactor(), 4);
    EXPECT_EQ (slot.getLatencySamples(), latency);

    // A change of index rates the model from the single-precision product; prepare uses double.
    slot.prepare (44100.3, 64);
    // After prepare, the value is the double product 4.0 * 44100.3.
    EXPECT_EQ (slot.getHysteresis (0).fs, 4.0 * 44100.3);
    slot.setOversamplingIndex (1);
    // 44100.3 is not exactly representable as a float, so the float product widened to double
    // differs from 2.0 * 44100.3 in its low bits. Exact equality therefore pins which path set the
    // value.
    EXPECT_EQ (slot.getHysteresis (0).fs, static_cast<double> (2.0f * 44100.3f));
}

// The reference oversampler uses the same settings: two channels, index stages, half-band
// polyphase IIR, maximum quality and integer latency. Index 0 means no stages, so the expected
// latency is the fixed 5.
TEST (TapeMachineSlot, LatencyIsConvolutionPlusOversamplerPlusFive)
{
    TapeMachineSlot slot (0, 0);
    slot.prepare (48000.0, 256);

    for (size_t index = 0; index < 5; ++index)
    {
        juce::dsp::Oversampling<float> oversampler (2, index, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversampler.setUsingIntegerLatency (true);
        oversampler.initProcessing (256);

        slot.setOversamplingIndex ((int) index);
        EXPECT_EQ (slot.getLatencySamples(), static_cast<int> (oversampler.getLatencyInSamples()) + 5) << "index " << index;
    }

    // Going back from index 4 to index 0 brings the latency back down to 5. The latency follows
    // the current index, not the largest index used.
    slot.setOversamplingIndex (0);
    EXPECT_EQ (slot.getLatencySamples(), 5);
}

TEST (TapeMachineSlot, ScreenReplacesNaNAndRunawayInEitherDirection)
{
    // A machine without a response or gains, fed silence: every solver returns the preset
    // magnetisation (a still field changes nothing), which the screen then judges. Mode -2 stands
    // for Newton-Raphson without iterations, which hands back even an infinite start.
    struct Case { double start; bool silenced; std::vector<int> modes; };
    // Starts of -19.5 survive while ±25 are zeroed, so the screen's limit lies between 19.5 and 25
    // in magnitude. The infinite starts run only with mode -2, as the comment above explains.
    const Case cases[] {
        { std::numeric_limits<double>::quiet_NaN(), true, { 0, 1, 2, 3 } },
        { 25.0, true, { 0, 1, 2, 3 } },
        { -25.0, true, { 0, 1, 2, 3 } },
        { -std::numeric_limits<double>::infinity(), true, { -2 } },
        { std::numeric_limits<double>::infinity(), true, { -2 } },
        { -19.5, false, { 0, 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        for (const int mode : c.modes)
        {
            for (const int numChannels : { 1, 2 })
            {
                TapeMachineSlot slot (5, 0);
                // The start states are planted after prepare, so process starts from them.
                slot.setSolverMode (mode == -2 ? 2 : mode);
                slot.prepare (44100.0, 16);

                for (int ch = 0; ch < 2; ++ch)
                {
                    if (mode == -2)
                        slot.getHysteresis (ch).N_iter = 0;

                    // In the mono runs, channel 1 keeps its prepared state and is not checked.
                    if (ch < numChannels)
                        slot.getHysteresis (ch).M_n1 = c.start;
                }

                juce::AudioBuffer<float> buffer (numChannels, 16);
                buffer.clear();
                slot.process (buffer);

                for (int ch = 0; ch < numChannels; ++ch)
                {
                    const auto& h = slot.getHysteresis (ch);
                    const auto where = ::testing::Message() << "mode " << mode << ", " << numChannels
                                                            << " channels, start " << c.start << ", channel " << ch;

                    if (c.silenced)
                    {
                        EXPECT_EQ (h.M_n1, 0.0) << where;
                        EXPECT_EQ (buffer.getMagnitude (ch, 0, 16), 0.0f) << where;
                    }
                    else
                    {
                        EXPECT_EQ (h.M_n1, c.start) << where;

                        // The type 5 machine has unity gains, so the planted -19.5 shows up in the
                        // first output sample, well below -10.
                        EXPECT_LT (buffer.getSample (ch, 0), -10.0f) << where;
                    }
                }
            }
        }
    }
}

TEST (TapeMachineSlot, MonoMachineConvolvesBothChannelsWithOneResponse)
{
    // The same signal on both channels leaves a machine with a mono response identical on both
    // sides; the stereo responses differ between their channels.
    struct Case { int type, variant; bool identical; };
    // Type 0 variant 1 is expected to give identical channels; type 0 variant 0 and type 1 variant
    // 1 are expected to differ.
    const Case cases[] { { 0, 1, true }, { 0, 0, false }, { 1, 1, false } };

    for (const auto& c : cases)
    {
        TapeMachineSlot slot (c.type, c.variant);
        slot.prepare (44100.0, 512);
        // A response longer than 1000 samples shows that a real convolution is loaded, not a
        // pass-through.
        ASSERT_GT (slot.getImpulseResponseSize(), 1000);

        auto buffer = makeBuffer (1, 512, 44100.0, 7);
        // setSize keeps the first channel's samples, and the copy makes the second channel equal
        // to it. The four blocks then run in place, each block's output becoming the next block's
        // input.
        buffer.setSize (2, 512, true);
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);

        for (int block = 0; block < 4; ++block)
            slot.process (buffer);

        bool same = true;

        for (int i = 0; i < 512; ++i)
            same = same && buffer.getSample (0, i) == buffer.getSample (1, i);

        EXPECT_EQ (same, c.identical) << c.type << ", " << c.variant;
        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.01f);
    }
}

TEST (TapeMachineSlot, MonoBlockRunsTheFirstChannelOnly)
{
    // Both slots get the same settings. Only the left channel is compared, and exactly, so the
    // left path must not depend on whether a right channel exists.
    TapeMachineSlot stereoSlot (0, 0), monoSlot (0, 0);

    for (auto* slot : { &stereoSlot, &monoSlot })
    {
        slot->setOversamplingIndex (2);
        slot->prepare (44100.0, 128);
    }

    for (int block = 0; block < 6; ++block)
    {
        auto stereo = makeBuffer (2, 128, 44100.0, 11 + (uint32_t) block);
        juce::AudioBuffer<float> mono (1, 128);
        mono.copyFrom (0, 0, stereo, 0, 0, 128);

        stereoSlot.process (stereo);
        monoSlot.process (mono);

        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << "block " << block << " sample " << i;
    }

    EXPECT_NE (monoSlot.getHysteresis (0).M_n1, 0.0);
    // The mono slot's second model keeps its zero state after six blocks, so that channel never
    // ran.
    EXPECT_EQ (monoSlot.getHysteresis (1).M_n1, 0.0);
    EXPECT_EQ (monoSlot.getHysteresis (1).H_n1, 0.0);
    EXPECT_EQ (monoSlot.getHysteresis (1).H_d_n1, 0.0);
}

TEST (TapeMachineSlot, PairedStereoPathSoundsLikeTheScalarSolver)
{
    // Both channels on Newton-Raphson step together; give the right channel eight iterations and
    // each channel runs through its own scalar solver instead.
    TapeMachineSlot paired (0, 0), scalar (0, 0);

    for (auto* slot : { &paired, &scalar })
    {
        slot->setOversamplingIndex (1);
        slot->prepare (44100.0, 256);
    }

    // Switching only the right channel to NR8 breaks the pairing condition, as the assertion below
    // confirms.
    scalar.getHysteresis (1).setSolver (HysteresisSolver::NR8);
    ASSERT_FALSE (JilesAthertonHysteresis::canSolveAsPair (scalar.getHysteresis (0), scalar.getHysteresis (1)));

    float largestDifference = 0.0f, peak = 0.0f;

    for (int block = 0; block < 20; ++block)
    {
        auto a = makeBuffer (2, 256, 44100.0, 30 + (uint32_t) block);
        auto b = a;
        paired.process (a);
        scalar.process (b);

        // The left models' states must stay within 1e-9 of each other after every block.
        EXPECT_NEAR (paired.getHysteresis (0).M_n1, scalar.getHysteresis (0).M_n1, 1e-9) << "block " << block;

        for (int i = 0; i < 256; ++i)
        {
            largestDifference = std::max (largestDifference, std::abs (a.getSample (0, i) - b.getSample (0, i)));
            peak = std::max (peak, std::abs (b.getSample (0, i)));
        }
    }

    // Once a single sample rounds differently, the two 25 Hz shelves in single precision go on
    // with their own round-off noise, some 90 dB down; anything audible is a real difference.
    EXPECT_GT (peak, 0.05f);
    // The bound is relative to the signal: 1e-3 of the peak is 60 dB down.
    EXPECT_LT (largestDifference, 1e-3f * peak);
}

TEST (TapeMachineSlot, PrepareKeepsTheTapeMagnetised)
{
    TapeMachineSlot slot (1, 1);
    slot.prepare (44100.0, 256);

    auto buffer = makeBuffer (2, 256, 44100.0, 3);
    slot.process (buffer);

    // auto deduces a value type here, so this is a copy, and the prepare below cannot change it.
    const auto before = slot.getHysteresis (1);
    ASSERT_NE (before.M_n1, 0.0);

    // Both rate and block size change. The magnetic state must carry over unchanged, while only
    // the rate field follows the new prepare.
    slot.prepare (96000.0, 128);

    const auto& after = slot.getHysteresis (1);
    EXPECT_EQ (after.M_n1, before.M_n1);
    EXPECT_EQ (after.H_n1, before.H_n1);
    EXPECT_EQ (after.H_d_n1, before.H_d_n1);
    EXPECT_EQ (after.fs, 96000.0);
}

TEST (TapeMachineSlot, ResetClearsEveryState)
{
    TapeMachineSlot slot (0, 0);
    slot.setOversamplingIndex (1);
    slot.prepare (44100.0, 256);

    auto buffer = makeBuffer (2, 256, 44100.0, 5);
    slot.process (buffer);

    // Without a reset the response and the filters ring on into silence.
    TapeMachineSlot twin (0, 0);
    twin.setOversamplingIndex (1);
    twin.prepare (44100.0, 256);
    auto twinBuffer = makeBuffer (2, 256, 44100.0, 5);
    twin.process (twinBuffer);
    twinBuffer.clear();
    twin.process (twinBuffer);
    ASSERT_FALSE (isSilent (twinBuffer));

    slot.reset();
    EXPECT_EQ (slot.getHysteresis (0).M_n1, 0.0);
    EXPECT_EQ (slot.getHysteresis (1).H_n1, 0.0);

    buffer.clear();
    slot.process (buffer);
    // A silent output right after reset shows that the convolution and filter tails were cleared
    // along with the model states.
    EXPECT_TRUE (isSilent (buffer));
}

TEST (TapeMachineSlot, OneHostileSampleNeverStopsTheMachine)
{
    // A machine fed music with one bad sample in it keeps a finite, bounded state and goes on
    // sounding: through the paired Newton-Raphson path (mode 2) and the per-channel one (RK2), in
    // stereo and mono.
    const float inf = std::numeric_limits<float>::infinity();
    // The bad values include NaN, both infinities, huge finite values near the float limit, and a
    // merely large 1000. Each is written at sample 100 of block 2 on every channel.
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -3.0e38f, 1000.0f };

    for (const float bad : badValues)
    {
        for (const int mode : { 2, 0 })
        {
            for (const int numChannels : { 1, 2 })
            {
                const auto where = ::testing::Message() << "value " << bad << ", mode " << mode << ", " << numChannels << " channels";
                TapeMachineSlot slot (1, 1);
                slot.setSolverMode (mode);
                slot.prepare (48000.0, 256);

                for (int block = 0; block < 8; ++block)
                {
                    auto buffer = makeBuffer (numChannels, 256, 48000.0, 40 + (uint32_t) block);

                    if (block == 2)
                        for (int ch = 0; ch < numChannels; ++ch)
                            buffer.setSample (ch, 100, bad);

                    slot.process (buffer);

                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        const auto& h = slot.getHysteresis (ch);
                        // Checked after every block, including the one that carries the bad
                        // sample.
                        ASSERT_TRUE (std::isfinite (h.H_n1) && std::isfinite (h.H_d_n1)) << where << ", block " << block;
                        ASSERT_LE (std::abs (h.M_n1), h.upperLimit) << where << ", block " << block;
                    }

                    // The convolution spreads a bad block over its partitions; after that the
                    // machine must be sounding again.
                    if (block >= 6)
                    {
                        EXPECT_TRUE (allFinite (buffer)) << where;
                        EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.01f) << where;
                    }
                }
            }
        }
    }
}
