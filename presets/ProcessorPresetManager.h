#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class StavelAudioProcessor;

// Placeholder until the preset files land: only sets the two preset properties.
class ProcessorPresetManager
{
public:
    ProcessorPresetManager (StavelAudioProcessor&, juce::AudioProcessorValueTreeState& state,
                            const juce::File&, const juce::String&)
    {
        state.state.setProperty ("Current_Selected_Preset", "Default", nullptr);
        state.state.setProperty ("Preset_Has_Been_Modified", false, nullptr);
    }
};
