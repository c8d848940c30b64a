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
}
