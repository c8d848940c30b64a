#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/aax/AaxInterfaces.h"

namespace vorlund::aax
{

/** One instance of the effect as the AAX module hands it to a host: it owns a processor made the
    way a plug-in client makes it, and renders the contexts that the host's process calls pass. */
class AaxEffect final : public Effect
{
public:
    /** The CreateEffectProc. */
    static Effect* create();

    /** The ProcessProc of every component description. */
    static void processInstances (AlgorithmContext* const instancesBegin[], const void* instancesEnd);

    /** Effects and GUIs of this module that are still alive. */
    static int liveObjects() noexcept;
    static void objectCreated() noexcept;
    static void objectReleased() noexcept;

    void Release() override;
    Result Prepare (StemFormat input, StemFormat output, double sampleRate, std::int32_t maximumBlockSize) override;
    Result ResetFieldData (FieldIndex field, void* data, std::uint32_t size) override;
    Result SetParameterNormalizedValue (const char* parameterId, double value) override;
    Result GetSignalLatency (std::int32_t* samples) override;

    juce::AudioProcessor& getProcessor() noexcept     { return *processor; }

    /** The effect has one editor, however many GUIs a host makes for it: the first GUI's call
        makes it, every GUI borrows it, and the call that ends the last GUI's share deletes it.
        Message thread only. */
    juce::AudioProcessorEditor* acquireEditor();
    void releaseEditor() noexcept;

private:
    AaxEffect();
    ~AaxEffect();

    void process (const AlgorithmContext& context) noexcept;

    // The layouts this module can describe have at most 16 channels (third-order ambisonics).
    static constexpr int maximumChannels = 16;

    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    std::unique_ptr<juce::AudioProcessor> processor;
    // After the processor, so that an editor still open when the effect goes is deleted first.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int editorUsers = 0;
    juce::MidiBuffer noMidi;
    std::array<float*, maximumChannels> blockChannels {};
    int numInputChannels = 0;
    int numOutputChannels = 0;
    int blockSizeLimit = 0;
    std::atomic<bool> prepared { false };
    // The processor's latency as the audio thread last left it, for a host asking from anywhere.
    std::atomic<std::int32_t> latencySamples { 0 };
};

} // namespace vorlund::aax
