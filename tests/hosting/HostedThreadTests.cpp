#include <gtest/gtest.h>

#include "tools/host/HostedPlugin.h"

#include "tests/support/ThreadCount.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

// What many instances of the built VST3 in one session cost the host in threads.
TEST (HostedThreads, EachInstanceAddsAtMostTwoThreads)
{
    const auto bundle = HostedPlugin::bundleFor (juce::File (VORLUND_VST3_MODULE));
    juce::String error;

    // The first instance also loads the module and starts JUCE's shared threads; count from there.
    auto first = HostedPlugin::load (bundle, 48000.0, 256, error);
    ASSERT_NE (first, nullptr) << error;
    const int before = countProcessThreads();

    constexpr int instances = 4;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> more;

    for (int i = 0; i < instances; ++i)
    {
        more.push_back (HostedPlugin::load (bundle, 48000.0, 256, error));
        ASSERT_NE (more.back(), nullptr) << error;
    }

    EXPECT_LE (countProcessThreads() - before, 2 * instances);

    more.clear();
    EXPECT_LE (waitForThreadCount ([before] (int n) { return n <= before; }), before);
}

// A host restores states and moves "os" on its message thread while its audio thread plays, and
// switches the power with the states: the plug-in reports each latency whole and, once the host
// stops, ends on the latency of the last setting, with nothing but finite audio on the way.
TEST (HostedThreads, StatesRestoredDuringPlaybackSettleOnTheirLatency)
{
    const auto bundle = HostedPlugin::bundleFor (juce::File (VORLUND_VST3_MODULE));
    juce::String error;
    auto saving = HostedPlugin::load (bundle, 48000.0, 256, error);
    auto playing = HostedPlugin::load (bundle, 48000.0, 256, error);
    ASSERT_NE (saving, nullptr) << error;
    ASSERT_NE (playing, nullptr) << error;

    const char* const oversampling[] { "off", "2x", "4x", "8x" };
    std::vector<juce::MemoryBlock> states;

    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (HostedPlugin::setParameterFromText (*saving, "os", oversampling[i % 4]));
        ASSERT_TRUE (HostedPlugin::setParameterFromText (*saving, "poweR power", i < 4 ? "On" : "Off"));
        saving->getStateInformation (states.emplace_back());
    }

    playing->prepareToPlay (48000.0, 256);
    std::atomic<bool> audioRunning { true };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (audioRunning.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

            playing->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        allFinite = false;
        }
    });

    juce::Random random (11);
    const auto until = juce::Time::getMillisecondCounter() + 1500;

    for (int round = 0; juce::Time::getMillisecondCounter() < until; ++round)
    {
        const auto& state = states[(size_t) random.nextInt (static_cast<int> (states.size()))];
        playing->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        HostedPlugin::setParameterFromText (*playing, "os", oversampling[random.nextInt (4)]);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1 + round % 3);
    }

    // The last word: 4x, powered. The host learns it through its message loop once the plug-in
    // has seen it, here while processing has stopped.
    playing->setStateInformation (states[2].getData(), static_cast<int> (states[2].getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    audioRunning = false;
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_TRUE (allFinite.load());

    // The same setting on a fresh instance, prepared and processed without any other thread.
    auto reference = HostedPlugin::load (bundle, 48000.0, 256, error);
    ASSERT_NE (reference, nullptr) << error;
    reference->setStateInformation (states[2].getData(), static_cast<int> (states[2].getSize()));
    reference->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    juce::MidiBuffer midi;
    reference->processBlock (silence, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (playing->getLatencySamples(), reference->getLatencySamples());
    EXPECT_GT (reference->getLatencySamples(), 5);
    playing->releaseResources();
    reference->releaseResources();
}
