/*
 * Checks a bank of tape-machine slots that plays one selected slot, crossfades over one block when
 * the selection really changes, and high-passes the result. Expected audio is rebuilt in
 * Expectation from separately constructed slots and a separate 10 Hz high-pass, run in the same
 * order, and compared sample by sample. Other tests cover index selection, mono blocks, silence,
 * forwarding of oversampling and solver settings to each slot, latency reporting, allocation-free
 * processing and the single shared loader thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/TapeMachineBank.h"
#include "tests/dsp/TapeTestSignals.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ThreadCount.h"

namespace
{
    constexpr double sampleRate = 44100.0;

    using HighPass = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    // Each channel gets its own signal: the seed is offset by 17 per channel, so left and right
    // differ.
    juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, uint32_t seed)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto signal = TapeTestSignals::musicLike (sampleRate, numSamples, seed + 17 * (uint32_t) ch);

            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, static_cast<float> (signal[(size_t) i]));
        }

        return buffer;
    }

    // What the bank should produce, built from machines of its own and a high-pass of its own.
    struct Expectation
    {
        // The reference filter is a 10 Hz high-pass at 44.1 kHz, prepared for two channels and the
        // test's block size.
        Expectation (int blockSize)
        {
            *highPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 10.0f);
            highPass.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        }

        std::unique_ptr<TapeMachineSlot> machine (int type, int variant, int blockSize)
        {
            auto slot = std::make_unique<TapeMachineSlot> (type, variant);
            slot->prepare (sampleRate, blockSize);
            return slot;
        }

        // The incoming machine faded in by `in`, the outgoing one faded out by `out`, then filtered.
        juce::AudioBuffer<float> crossfade (TapeMachineSlot& incoming, TapeMachineSlot& outgoing,
                                            const juce::AudioBuffer<float>& input,
                                            const std::vector<float>& in, const std::vector<float>& out)
        {
            // Both machines process full copies of the input, so each keeps the state it would
            // have running alone.
            juce::AudioBuffer<float> a (input), b (input);
            incoming.process (a);
            outgoing.process (b);

            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                for (int i = 0; i < a.getNumSamples(); ++i)
                    a.setSample (ch, i, a.getSample (ch, i) * in[(size_t) i] + b.getSample (ch, i) * out[(size_t) i]);

            // Filtering after the mix means one filter state carries across every block, whichever
            // machines played.
            filter (a);
            return a;
        }

        juce::AudioBuffer<float> alone (TapeMachineSlot& machine, const juce::AudioBuffer<float>& input)
        {
            juce::AudioBuffer<float> a (input);
            machine.process (a);
            filter (a);
            return a;
        }

        void filter (juce::AudioBuffer<float>& buffer)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            highPass.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        HighPass highPass;
    };

    void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, const char* what)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels()) << what;
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples()) << what;

        // ASSERT_FLOAT_EQ accepts differences of up to 4 units in the last place. ASSERT stops at
        // the first mismatch, so a failure reports one sample.
        for (int ch = 0; ch < actual.getNumChannels(); ++ch)
            for (int i = 0; i < actual.getNumSamples(); ++i)
                ASSERT_FLOAT_EQ (actual.getSample (ch, i), expected.getSample (ch, i))
                    << what << ", channel " << ch << ", sample " << i;
    }

    juce::AudioBuffer<float> processed (TapeMachineBank& bank, const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> buffer (input);
        bank.process (buffer);
        return buffer;
    }
}

TEST (TapeMachineBank, SelectMachineTakesOnlyValidPairs)
{
    struct Case { int type, variant, expected; };
    // Valid pairs map to type + 5 × variant, for type 0..4 and variant 0..1. Any other pair leaves
    // the index alone: (0, 2) and (-1, 0) keep 5, and (0, -1) keeps 9.
    const Case cases[] {
        { 0, 1, 5 }, { 5, 0, 5 }, { 0, 2, 5 }, { -1, 0, 5 }, { 1, 0, 1 }, { 1, 1, 6 },
        { 4, 1, 9 }, { 0, -1, 9 }, { 4, 0, 4 }, { 0, 0, 0 },
    };

    TapeMachineBank bank;
    EXPECT_EQ (bank.getCurrentIndex(), 0);

    for (const auto& c : cases)
    {
        bank.selectMachine (c.type, c.variant);
        EXPECT_EQ (bank.getCurrentIndex(), c.expected) << c.type << ", " << c.variant;
    }
}

TEST (TapeMachineBank, CrossfadeRampsOverOneBlock)
{
    struct Case { int blockSize; std::vector<float> in, out; };
    // Ramp values are i / blockSize. A one-sample block plays only the outgoing machine in its
    // crossfade block.
    const Case cases[] {
        { 4, { 0.0f, 0.25f, 0.5f, 0.75f }, { 1.0f, 0.75f, 0.5f, 0.25f } },
        { 1, { 0.0f }, { 1.0f } },
    };

    for (const auto& c : cases)
    {
        const int n = c.blockSize;
        TapeMachineBank bank;
        bank.prepare (sampleRate, n);

        Expectation expect (n);
        // a and b stand in for the bank's type 0 and type 1 slots. Only a runs before the switch,
        // just as only the selected slot plays in the bank.
        auto a = expect.machine (0, 0, n);
        auto b = expect.machine (1, 0, n);

        // Three blocks before the change give the playing machine some history.
        for (int block = 0; block < 3; ++block)
        {
            const auto input = makeBuffer (2, n, 40 + (uint32_t) block);
            expectSameAudio (processed (bank, input), expect.alone (*a, input), "before the change");
        }

        bank.selectMachine (1, 0);
        const auto input = makeBuffer (2, n, 50);
        // b has heard nothing before this block, so a match shows that the incoming slot starts
        // the crossfade from its prepared state.
        expectSameAudio (processed (bank, input), expect.crossfade (*b, *a, input, c.in, c.out), "crossfade block");

        const auto after = makeBuffer (2, n, 51);
        expectSameAudio (processed (bank, after), expect.alone (*b, after), "after the change");
    }
}

TEST (TapeMachineBank, SwitchingBackResumesTheFirstMachine)
{
    constexpr int n = 64;
    TapeMachineBank bank;
    // Oversampling is set before prepare, and both reference slots get the same index before their
    // own prepare.
    bank.setOversamplingIndex (1);
    bank.selectMachine (0, 1);
    bank.prepare (sampleRate, n);

    Expectation expect (n);
    auto a = std::make_unique<TapeMachineSlot> (0, 1);
    auto b = std::make_unique<TapeMachineSlot> (1, 1);

    for (auto* slot : { a.get(), b.get() })
    {
        slot->setOversamplingIndex (1);
        slot->prepare (sampleRate, n);
    }

    std::vector<float> in (n), out (n);
    float g = 0.0f, h = 1.0f;

    // 1/64 is a power of two, so every step of g and h is exact and in + out is exactly 1.
    for (int i = 0; i < n; ++i, g += 1.0f / n, h -= 1.0f / n)
    {
        in[(size_t) i] = g;
        out[(size_t) i] = h;
    }

    const auto block0 = makeBuffer (2, n, 60);
    expectSameAudio (processed (bank, block0), expect.alone (*a, block0), "A alone");

    bank.selectMachine (1, 1);
    const auto block1 = makeBuffer (2, n, 61);
    expectSameAudio (processed (bank, block1), expect.crossfade (*b, *a, block1, in, out), "A to B");

    // Switching straight back, a resumes from the state it carried through the crossfade block,
    // not from fresh.
    bank.selectMachine (0, 1);
    const auto block2 = makeBuffer (2, n, 62);
    expectSameAudio (processed (bank, block2), expect.crossfade (*a, *b, block2, in, out), "B back to A");

    const auto block3 = makeBuffer (2, n, 63);
    expectSameAudio (processed (bank, block3), expect.alone (*a, block3), "A alone again");

    // Slot 5 is type 0 variant 1 and slot 6 is type 1 variant 1. Their hysteresis state must equal
    // the reference machines' state, on channels 0 and 1 respectively.
    EXPECT_EQ (bank.getSlot (5).getHysteresis (0).M_n1, a->getHysteresis (0).M_n1);
    EXPECT_EQ (bank.getSlot (6).getHysteresis (1).M_n1, b->getHysteresis (1).M_n1);
}

TEST (TapeMachineBank, NoCrossfadeWithoutARealChange)
{
    constexpr int n = 32;

    // Selecting the machine that already plays, and a change followed by a preparation.
    for (const bool prepareAfterChange : { false, true })
    {
        TapeMachineBank bank;
        bank.prepare (sampleRate, n);

        Expectation expect (n);
        auto a = expect.machine (0, 0, n);
        auto b = expect.machine (1, 0, n);

        const auto block0 = makeBuffer (2, n, 70);
        expectSameAudio (processed (bank, block0), expect.alone (*a, block0), "first block");

        if (prepareAfterChange)
        {
            bank.selectMachine (1, 0);
            bank.prepare (sampleRate, n);
            // Matches a bank whose prepare also restarts its output high-pass, as the comparison
            // below requires.
            expect.highPass.reset();
        }
        else
        {
            bank.selectMachine (0, 0);
        }

        // In the prepared case b is fresh, since nothing has run it yet.
        auto& machine = prepareAfterChange ? *b : *a;
        const auto block1 = makeBuffer (2, n, 71);
        expectSameAudio (processed (bank, block1), expect.alone (machine, block1), "second block");
    }
}

TEST (TapeMachineBank, MonoBlocksUseTheFirstChannelOfEveryStage)
{
    constexpr int n = 128;
    TapeMachineBank stereo, mono;

    for (auto* bank : { &stereo, &mono })
    {
        // Both banks switch to type 1 variant 1 at block 3, so the crossfade path is compared too.
        bank->setOversamplingIndex (2);
        bank->prepare (sampleRate, n);
    }

    for (int block = 0; block < 6; ++block)
    {
        if (block == 3)
        {
            stereo.selectMachine (1, 1);
            mono.selectMachine (1, 1);
        }

        auto both = makeBuffer (2, n, 80 + (uint32_t) block);
        juce::AudioBuffer<float> left (1, n);
        left.copyFrom (0, 0, both, 0, 0, n);

        stereo.process (both);
        mono.process (left);

        // Every mono sample must equal the left channel of the stereo run exactly.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (left.getSample (0, i), both.getSample (0, i)) << "block " << block << " sample " << i;
    }
}

TEST (TapeMachineBank, HighPassRemovesTheMachinesDC)
{
    constexpr int n = 512;
    // The responses are nearly free of DC; the shortest one keeps a little, which a constant input
    // brings out once the low shelf and the response have settled.
    TapeMachineBank bank;
    bank.selectMachine (1, 0);
    bank.prepare (sampleRate, n);

    auto machine = std::make_unique<TapeMachineSlot> (1, 0);
    machine->prepare (sampleRate, n);

    juce::AudioBuffer<float> direct (2, n), filtered (2, n);

    // About three seconds of constant 0.5: 3 × 44100 / 512 = 258 blocks.
    for (int block = 0; block < 3 * 44100 / n; ++block)
    {
        for (auto* buffer : { &direct, &filtered })
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer->getWritePointer (ch), 0.5f, n);

        machine->process (direct);
        bank.process (filtered);
    }

    // Compared as block means: the convolution adds a little round-off noise that the high-pass
    // rightly lets through.
    const auto meanOf = [] (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;

        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += b.getSample (0, i);

        return sum / b.getNumSamples();
    };

    const double offset = meanOf (direct);
    // The unfiltered machine must keep a measurable offset, and the filtered mean must be at most
    // a thousandth of it.
    EXPECT_GT (std::abs (offset), 1e-4);
    EXPECT_LT (std::abs (meanOf (filtered)), 1e-3 * std::abs (offset));
}

TEST (TapeMachineBank, SilenceInSilenceOut)
{
    constexpr int n = 256;
    TapeMachineBank bank;
    bank.setOversamplingIndex (3);
    bank.prepare (sampleRate, n);

    for (int block = 0; block < 12; ++block)
    {
        // Blocks 1, 4, 7 and 10 select (1,0), (4,0), (2,1) and (0,0), covering crossfades and
        // plain blocks alike.
        if (block % 3 == 1)
            bank.selectMachine (block % 5, (block / 5) % 2);

        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        bank.process (buffer);
        ASSERT_EQ (buffer.getMagnitude (0, n), 0.0f) << "block " << block;
    }
}

TEST (TapeMachineBank, ForwardsSettingsToEveryMachineAndReportsTheSelectedLatency)
{
    TapeMachineBank bank;
    bank.prepare (48000.0, 256);
    // Settings changed after prepare must reach every slot. Index 3 gives 8× oversampling, so the
    // hysteresis runs at 48000 × 8 = 384000 Hz, and solver mode 3 gives 8 iterations.
    bank.setOversamplingIndex (3);
    bank.setSolverMode (3);

    for (int i = 0; i < TapeMachineBank::numSlots; ++i)
    {
        EXPECT_EQ (bank.getSlot (i).getOversamplingFactor(), 8) << "slot " << i;
        EXPECT_EQ (bank.getSlot (i).getHysteresis (0).fs, 384000.0) << "slot " << i;
        EXPECT_EQ (bank.getSlot (i).getHysteresis (1).N_iter, 8) << "slot " << i;
    }

    bank.selectMachine (3, 1);
    // Type 3 variant 1 is slot 8. With oversampling index 3 its latency must exceed the 5 samples
    // reported without oversampling.
    EXPECT_EQ (bank.getLatencySamples(), bank.getSlot (8).getLatencySamples());
    EXPECT_GT (bank.getLatencySamples(), 5);

    bank.setOversamplingIndex (0);
    EXPECT_EQ (bank.getLatencySamples(), 5);
}

TEST (TapeMachineBank, ProcessingAllocatesNothing)
{
    constexpr int n = 256;
    TapeMachineBank bank;
    bank.setOversamplingIndex (3);
    bank.prepare (48000.0, n);

    // The responses reach the convolution engines from their loader threads; only count once every
    // machine plays its own response.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    auto allLoaded = [&bank]
    {
        for (int i = 0; i < TapeMachineBank::numSlots; ++i)
            if (bank.getSlot (i).getImpulseResponseSize() <= 1)
                return false;

        return true;
    };

    while (! allLoaded() && std::chrono::steady_clock::now() < deadline)
    {
        auto warmUp = makeBuffer (2, n, 1);
        bank.process (warmUp);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ASSERT_TRUE (allLoaded());

    auto stereo = makeBuffer (2, n, 90);
    auto shortStereo = makeBuffer (2, n / 3, 91);
    auto mono = makeBuffer (1, n, 92);
    // One full-size block runs before counting begins.
    bank.process (stereo);

    size_t allocations = 0;
    {
        const AllocationCounter counter;

        for (int block = 0; block < 40; ++block)
        {
            // Over 40 blocks: oversampling index 0..4, solver mode 2 except on every fourth block,
            // type 0..4, then variant 1 from block 20. Each full block is followed by a shorter
            // stereo block or a mono block.
            bank.setOversamplingIndex (block / 8);
            bank.setSolverMode (block % 4 == 3 ? block / 4 % 4 : 2);
            bank.selectMachine (block / 4 % 5, block / 20);

            bank.process (stereo);
            bank.process (block % 2 == 0 ? shortStereo : mono);
        }

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    // Confirms that the counted blocks produced sound, not silence.
    EXPECT_GT (stereo.getMagnitude (0, n), 0.0f);
}

TEST (TapeMachineBank, TenMachinesShareOneLoaderThread)
{
    // Exactly one process thread must be added while the bank lives, and the count must fall back
    // once it is destroyed.
    const int before = countProcessThreads();
    {
        TapeMachineBank bank;
        EXPECT_EQ (countProcessThreads() - before, 1);

        // The shared thread still loads every machine's own response.
        bank.prepare (48000.0, 256);

        for (int i = 0; i < TapeMachineBank::numSlots; ++i)
            EXPECT_GT (bank.getSlot (i).getImpulseResponseSize(), 1) << "machine " << i;
    }

    EXPECT_EQ (waitForThreadCount ([before] (int n) { return n <= before; }), before);
}
