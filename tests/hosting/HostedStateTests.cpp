#include <gtest/gtest.h>

#include "tools/host/HostedPlugin.h"

// The plug-in's state as a DAW keeps it: through the built VST3 and JUCE's hosting.
namespace
{
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
    {
        juce::String error;
        auto plugin = HostedPlugin::load (HostedPlugin::bundleFor (juce::File (VORLUND_VST3_MODULE)), 48000.0, 256, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    juce::String textOf (juce::AudioProcessor& plugin, const char* id)
    {
        auto* parameter = HostedPlugin::findParameter (plugin, id);
        return parameter != nullptr ? parameter->getText (parameter->getValue(), 32) : juce::String ("(missing)");
    }

    // The host side learns of a new latency from the plug-in's restart request, which arrives
    // through the message loop.
    void deliverMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
}

TEST (HostedState, ParameterSetJustBeforeSavingIsInTheState)
{
    auto saving = loadPlugin();
    auto restoring = loadPlugin();
    ASSERT_NE (saving, nullptr);
    ASSERT_NE (restoring, nullptr);

    // Each value differs from the default and from the one before it, and the state is taken the
    // moment it is set, before any timer of the plug-in's has run.
    const std::pair<const char*, const char*> settings[] = {
        { "knob2", "7.5" }, { "knob4", "41.5" }, { "knob3", "-4.25" }, { "knob5", "3.5" }, { "knob6", "-6" },
        { "knob1", "12.5" }, { "knob7", "35" }, { "knob8", "-22.5" }, { "knob9", "3" }, { "knob10", "5" },
        { "knob11", "2" }, { "poweR power", "Off" }, { "ComP power", "Off" }, { "EqP power", "Off" },
        { "TypeA power", "Off" }, { "TypeB power", "On" }, { "TypeC power", "On" }, { "TypeD power", "On" },
        { "os", "4x" }, { "knob2", "20" }, { "os", "2x" }, { "poweR power", "On" },
    };

    for (const auto& [id, text] : settings)
    {
        SCOPED_TRACE (juce::String (id) + " = " + text);
        ASSERT_TRUE (HostedPlugin::setParameterFromText (*saving, id, text));
        const auto expected = textOf (*saving, id);

        juce::MemoryBlock state;
        saving->getStateInformation (state);
        restoring->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        EXPECT_EQ (textOf (*restoring, id), expected);
    }
}

TEST (HostedState, RestoredOversamplingReportsItsLatencyWhileProcessingIsStopped)
{
    auto saving = loadPlugin();
    ASSERT_NE (saving, nullptr);
    ASSERT_TRUE (HostedPlugin::setParameterFromText (*saving, "os", "4x"));

    // The 4x latency as processing reports it.
    saving->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    juce::MidiBuffer midi;
    saving->processBlock (audio, midi);
    deliverMessages();
    const int latencyAt4x = saving->getLatencySamples();
    saving->releaseResources();

    juce::MemoryBlock state;
    saving->getStateInformation (state);

    // A host reopening a bypassed track: prepared, never processing.
    auto restoring = loadPlugin();
    ASSERT_NE (restoring, nullptr);
    restoring->prepareToPlay (48000.0, 256);
    deliverMessages();
    const int latencyOff = restoring->getLatencySamples();
    ASSERT_NE (latencyOff, latencyAt4x);

    restoring->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    deliverMessages();
    EXPECT_EQ (restoring->getLatencySamples(), latencyAt4x);
    restoring->releaseResources();
}
