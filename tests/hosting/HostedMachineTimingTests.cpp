#include <gtest/gtest.h>

#include "tools/host/HostedPlugin.h"

#include "tests/support/MachineMeasurements.h"

// The built module in JUCE's VST3 hosting: a machine's output lines up with the latency the host
// is told and comes back at the level it went in.
TEST (HostedMachineTiming, OutputLinesUpWithTheReportedLatencyAtUnityLevel)
{
    using namespace MachineMeasurements;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    juce::String error;
    auto plugin = HostedPlugin::load (HostedPlugin::bundleFor (juce::File (VORLUND_VST3_MODULE)), sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (sampleRate, blockSize);

    const int latencyOff = plugin->getLatencySamples();

    for (const auto& [id, text] : { std::pair { "TypeA power", "Off" }, { "TypeD power", "On" }, { "os", "4x" } })
        ASSERT_TRUE (HostedPlugin::setParameterFromText (*plugin, id, text)) << id;

    juce::MidiBuffer midi;
    const auto process = [&] (juce::AudioBuffer<float>& block) { plugin->processBlock (block, midi); };

    // The "os" change is reported from the next block; the VST3 client passes it to the host on
    // the message thread.
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    process (silence);

    for (int i = 0; i < 250 && plugin->getLatencySamples() == latencyOff; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    const int latency = plugin->getLatencySamples();
    ASSERT_GT (latency, latencyOff);

    const auto input = noise (static_cast<int> (0.2 * sampleRate));
    const auto output = render (input, blockSize, process);
    EXPECT_NEAR (delaySamples (input, output, 2048), latency, 1.0);

    const auto sineOutput = render (sine (sampleRate, static_cast<int> (0.2 * sampleRate)), blockSize, process);
    EXPECT_NEAR (sineLevelDecibels (sineOutput, sampleRate), sineDecibels, 0.25);

    plugin->releaseResources();
}
