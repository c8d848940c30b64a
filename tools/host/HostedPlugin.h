#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads a built VST3 bundle through JUCE's own VST3 hosting, as a DAW would, and gives access
// to its parameters by the plug-in's string IDs.
namespace HostedPlugin
{
    // Accepts the bundle folder (VorlundV2.vst3) or the shared object inside it.
    juce::File bundleFor (const juce::File& moduleOrBundle);

    bool describe (const juce::File& bundle, juce::PluginDescription& result, juce::String& error);

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                     juce::String& error);

    // VST3 hosts see each parameter under the hash of its string ID with the top bit cleared.
    juce::uint32 vst3ParameterId (const juce::String& stringId);

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& stringId);

    // Sets a parameter from text as the plug-in itself parses it ("12", "on", "4x").
    bool setParameterFromText (juce::AudioProcessor& plugin, const juce::String& stringId, const juce::String& text);

    // The latency the plug-in reports right now, asked of its VST3 audio processor; -1 when the
    // instance is not a VST3. The host's own figure (getLatencySamples) only follows once the
    // plug-in's restart request has come through the message loop.
    int latencyThePluginReports (juce::AudioPluginInstance& plugin);

    // Runs the message loop until the host's latency is the one the plug-in reports; false when
    // the two still differ after the given time.
    bool waitUntilLatencyIsLearnt (juce::AudioPluginInstance& plugin, int timeoutMilliseconds);

    // The plug-in's value tree type, which opens the state its component saves.
    inline constexpr const char* stateTreeType = "VorlundV3";

    // Whether the data is a state of this plug-in in the form JUCE's VST3 hosting saves and takes
    // (what the host's --save-state writes), with the reason when it is not. Neither JUCE's hosting
    // nor the plug-in says whether it took a state: both quietly ignore one they cannot read.
    bool isSavedState (const juce::MemoryBlock& data, juce::String& reason);
}
