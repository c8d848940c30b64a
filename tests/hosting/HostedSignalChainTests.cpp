#include <gtest/gtest.h>

#include "tools/host/HostedPlugin.h"
#include "tools/host/TestSignals.h"

#include "tests/support/AudioChecks.h"

#include <cmath>
#include <limits>

// The signal chain as a DAW meets it: through the built VST3, JUCE's hosting and real blocks.
namespace
{
    struct HostedChain : testing::Test
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::MidiBuffer midi;

        void load (double sampleRate = 48000.0, int blockSize = 256,
                   juce::AudioChannelSet set = juce::AudioChannelSet::stereo())
        {
            juce::String error;
            plugin = HostedPlugin::load (HostedPlugin::bundleFor (juce::File (VORLUND_VST3_MODULE)), sampleRate, blockSize, error);
            ASSERT_NE (plugin, nullptr) << error;

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            ASSERT_TRUE (plugin->setBusesLayout (layout));
            plugin->prepareToPlay (sampleRate, blockSize);
        }

        void set (const char* id, const char* text)
        {
            ASSERT_TRUE (HostedPlugin::setParameterFromText (*plugin, id, text)) << id;
        }

        // Runs a whole signal through in blocks, in place.
        void run (juce::AudioBuffer<float>& audio, int blockSize)
        {
            run (audio, blockSize, 0, audio.getNumSamples(), false);
        }

        // Runs a stretch of a signal through in blocks, in place; with hostBypass the host's bypassed
        // processing, which sets the plug-in's "Bypass" parameter as a DAW's bypass button does.
        void run (juce::AudioBuffer<float>& audio, int blockSize, int from, int length, bool hostBypass)
        {
            juce::AudioBuffer<float> block (audio.getNumChannels(), blockSize);

            for (int start = from; start < from + length; start += blockSize)
            {
                const int n = juce::jmin (blockSize, from + length - start);
                block.setSize (audio.getNumChannels(), n, false, false, true);

                for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                    block.copyFrom (ch, 0, audio, ch, start, n);

                if (hostBypass)
                    plugin->processBlockBypassed (block, midi);
                else
                    plugin->processBlock (block, midi);

                for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                    audio.copyFrom (ch, start, block, ch, 0, n);
            }
        }

        // The VST3 client passes a latency change to the host through a restart request on the
        // message thread, which may take a moment on a busy machine.
        template <typename Predicate>
        int waitForLatency (Predicate&& isExpected)
        {
            for (int i = 0; i < 250 && ! isExpected (plugin->getLatencySamples()); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

            return plugin->getLatencySamples();
        }

        void tearDown()
        {
            if (plugin != nullptr)
                plugin->releaseResources();
        }
    };

    float rmsDecibels (const juce::AudioBuffer<float>& buffer, int channel, int start)
    {
        return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, start, buffer.getNumSamples() - start));
    }

    juce::AudioBuffer<float> whiteNoise (int channels, int samples, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        return buffer;
    }

    // The lag (0 to maxLag - 1) at which the output over [start, end) correlates best with the input.
    int bestLag (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                 int channel, int start, int end, int maxLag)
    {
        int best = -1;
        double bestCorrelation = 0.0;

        for (int lag = 0; lag < maxLag; ++lag)
        {
            double correlation = 0.0;

            for (int t = juce::jmax (start, lag); t < end; ++t)
                correlation += static_cast<double> (output.getSample (channel, t)) * input.getSample (channel, t - lag);

            if (best < 0 || correlation > bestCorrelation)
            {
                best = lag;
                bestCorrelation = correlation;
            }
        }

        return best;
    }
}

TEST_F (HostedChain, PowerOffAndHostBypassDelayTheInputByExactlyTheReportedLatency)
{
    // The host moves the plug-in's output earlier by the latency it reports, so a pass-through must
    // come out late by exactly that much to line up with its source: at every "os", across a change
    // of "os" made while passing through, sample values untouched.
    struct Case { const char* name; bool hostBypass; juce::AudioChannelSet layout; };
    const Case cases[] = {
        { "power off", false, juce::AudioChannelSet::stereo() },
        { "host bypass", true, juce::AudioChannelSet::stereo() },
        { "power off, mono", false, juce::AudioChannelSet::mono() },
        { "host bypass, mono", true, juce::AudioChannelSet::mono() },
    };

    // Each choice differs from the one before it, so each segment reports a new latency.
    const char* const choices[] = { "2x", "off", "8x", "2x", "4x" };
    constexpr int segment = 4096, blockSize = 256;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (48000.0, blockSize, c.layout);

        if (! c.hostBypass)
            set ("poweR power", "Off");

        // Settings that would audibly change a processed signal.
        set ("knob1", "24");
        set ("knob8", "10");

        const int channels = c.layout.size();
        const auto input = whiteNoise (channels, segment * (int) std::size (choices), 17);
        auto output = input;
        int previousLatency = waitForLatency ([] (int latency) { return latency > 0; });

        for (int s = 0; s < (int) std::size (choices); ++s)
        {
            SCOPED_TRACE (choices[s]);
            set ("os", choices[s]);
            run (output, blockSize, s * segment, segment, c.hostBypass);

            const int latency = waitForLatency ([previousLatency] (int l) { return l != previousLatency; });
            ASSERT_NE (latency, previousLatency);
            previousLatency = latency;

            for (int ch = 0; ch < channels; ++ch)
            {
                EXPECT_EQ (bestLag (input, output, ch, s * segment + 64, (s + 1) * segment, 64), latency);

                for (int t = juce::jmax (latency, s * segment); t < (s + 1) * segment; ++t)
                    ASSERT_EQ (output.getSample (ch, t), input.getSample (ch, t - latency)) << ch << " " << t;
            }
        }

        tearDown();
    }
}

TEST_F (HostedChain, LatencyTheHostSeesFollowsOversamplingInTheNextBlock)
{
    // The plug-in reports its latency when prepared and from the block after an "os" change; the
    // VST3 client passes it to the host through a restart request on the message thread, which
    // may take a moment on a busy machine.
    const auto waitForLatency = [this] (auto&& isExpected)
    {
        for (int i = 0; i < 250 && ! isExpected (plugin->getLatencySamples()); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        return plugin->getLatencySamples();
    };

    load();

    // At the base rate the machine alone is latent: its convolution and a fixed 5 samples.
    const int latencyOff = waitForLatency ([] (int latency) { return latency > 0; });
    EXPECT_GE (latencyOff, 5);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();

    set ("os", "8x");
    plugin->processBlock (block, midi);
    const int latency8x = waitForLatency ([latencyOff] (int latency) { return latency != latencyOff; });
    EXPECT_GT (latency8x, latencyOff);

    set ("os", "off");
    plugin->processBlock (block, midi);
    EXPECT_EQ (waitForLatency ([latencyOff] (int latency) { return latency == latencyOff; }), latencyOff);
}

TEST_F (HostedChain, MonoAndStereoLayoutsBothProcess)
{
    for (auto set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        load (44100.0, 128, set);
        auto audio = TestSignals::sine (44100.0, 0.5, 440.0, -12.0f, set.size());
        run (audio, 128);
        EXPECT_TRUE (allFinite (audio));
        EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.01f) << set.getDescription();
    }
}

TEST_F (HostedChain, EveryRateAndBlockSizeGivesFiniteOutput)
{
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (int blockSize : { 1, 33, 4096 })
        {
            load (rate, blockSize);
            set ("os", blockSize == 33 ? "8x" : "2x");
            set ("knob6", "10");
            auto audio = TestSignals::demoGroove (rate, blockSize == 1 ? 0.05 : 0.25);
            run (audio, blockSize);
            ASSERT_TRUE (allFinite (audio)) << rate << " Hz, block " << blockSize;
        }
    }
}

TEST_F (HostedChain, MachineChangeCrossfadesWithoutAClick)
{
    load (48000.0, 256);
    auto audio = TestSignals::sine (48000.0, 1.0, 220.0, -12.0f);
    auto reference = audio;

    // Run half a second, switch the machine, run the rest; the largest step between neighbouring
    // samples stays of the order of the sine's own.
    juce::AudioBuffer<float> first (2, 24000), second (2, 24000);

    for (int ch = 0; ch < 2; ++ch)
    {
        first.copyFrom (ch, 0, audio, ch, 0, 24000);
        second.copyFrom (ch, 0, audio, ch, 24000, 24000);
    }

    run (first, 256);
    set ("TypeA power", "Off");
    set ("TypeD power", "On");
    run (second, 256);

    float largestStep = 0.0f, largestLevel = 0.0f;

    for (int i = 1; i < 24000; ++i)
    {
        const float previous = i == 1 ? first.getSample (0, 23999) : second.getSample (0, i - 2);
        largestStep = juce::jmax (largestStep, std::abs (second.getSample (0, i - 1) - previous));
        largestLevel = juce::jmax (largestLevel, std::abs (second.getSample (0, i - 1)));
    }

    // A sine of peak P at 220 Hz moves at most P * 2 pi 220 / 48000 per sample.
    const float sineStep = largestLevel * juce::MathConstants<float>::twoPi * 220.0f / 48000.0f;
    EXPECT_LT (largestStep, sineStep * 3.0f);
    EXPECT_GT (rmsDecibels (second, 0, 12000), -60.0f);
}

TEST_F (HostedChain, BadSamplesAndAPowerCycleLeaveNothingBehind)
{
    // The hottest machine setting: vinyl, no oversampling, full drive.
    load (48000.0, 512);
    set ("TypeA power", "Off");
    set ("TypeD power", "On");
    set ("knob1", "24");

    juce::AudioBuffer<float> audio (2, 512);

    for (int i = 0; i < 100; ++i)
    {
        audio.clear();
        plugin->processBlock (audio, midi);
        juce::Thread::sleep (1);
    }

    const auto sineWith = [] (float bad)
    {
        juce::AudioBuffer<float> signal (2, 48000);

        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample (ch, i, i == 4800 ? bad : 0.1f * std::sin (0.1308997f * (float) i));

        return signal;
    };

    auto clean = sineWith (0.1f * std::sin (0.1308997f * 4800.0f));
    run (clean, 512);
    const float cleanLevel = rmsDecibels (clean, 0, 38400);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 2.0f, 1.0e30f })
    {
        auto audioWithBad = sineWith (bad);
        run (audioWithBad, 512);

        juce::AudioBuffer<float> after (audioWithBad.getArrayOfWritePointers(), 2, 4800 + 2400, 48000 - 7200);
        EXPECT_TRUE (allFinite (after)) << bad;
        EXPECT_NEAR (rmsDecibels (audioWithBad, 0, 38400), cleanLevel, 0.1f) << bad;
    }

    // Power back on after a while off: silence in, silence out, nothing of the sine replayed.
    set ("poweR power", "Off");
    audio.clear();
    plugin->processBlock (audio, midi);
    set ("poweR power", "On");

    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    run (silence, 512);
    EXPECT_LT (silence.getMagnitude (0, 4096), 1.0e-6f);
}

// The chain is prepared for blocks of at most a fixed length, whatever the host announces: a host's
// longer blocks must sound exactly as the same audio in blocks of that length would.
TEST_F (HostedChain, LongHostBlocksSoundExactlyLikeBlocksOfThePreparedLength)
{
    constexpr int preparedLength = 512;
    const auto input = whiteNoise (2, 48000, 11);

    for (const char* oversampling : { "off", "8x" })
    {
        SCOPED_TRACE (oversampling);
        auto reference = input;
        load (48000.0, preparedLength);
        set ("os", oversampling);
        run (reference, preparedLength);

        for (const int hostBlock : { 2048, 8192 })
        {
            auto audio = input;
            load (48000.0, hostBlock);
            set ("os", oversampling);
            run (audio, hostBlock);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ (audio.getSample (ch, i), reference.getSample (ch, i))
                        << "host block " << hostBlock << ", channel " << ch << ", sample " << i;
        }
    }
}
