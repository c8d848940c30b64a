#include <gtest/gtest.h>

#include "tools/host/HostedPlugin.h"

#include "tests/support/ThreadCount.h"

#include <memory>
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
