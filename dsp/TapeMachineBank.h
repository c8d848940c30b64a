#pragma once

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/TapeMachineSlot.h"

// The processor's machine stage: ten machine models held ready, one of them selected, a linear
// crossfade over one block whenever the selection changes, and a 10 Hz high-pass they all share.
class TapeMachineBank
{
public:
    static constexpr int numTypes = 5;
    static constexpr int numVariants = 2;
    static constexpr int numSlots = numTypes * numVariants;

    /** Builds the ten machines, index = type + 5 * variant. Starts one loader thread, which the ten
        machines' convolutions share. */
    TapeMachineBank();

    /** Selects the machine (type 0..4, variant 0..1) for the next block; any other pair is ignored. */
    void selectMachine (int type, int variant) noexcept;

    /** Passes the oversampling index to every machine, selected or not. */
    void setOversamplingIndex (int index) noexcept;

    /** Passes the hysteresis solver mode to every machine. */
    void setSolverMode (int mode) noexcept;

    /** The latency of the selected machine in samples. */
    int getLatencySamples() const noexcept;

    /** The latency in samples that an oversampling index brings, from values fixed by prepare; it
        reads nothing the audio thread changes, so the message thread may ask while process runs. */
    int getLatencySamples (int oversamplingIndex) const noexcept;

    /** Prepares every machine and the high-pass for blocks of up to blockSize samples and cancels a
        pending crossfade. */
    void prepare (double sampleRate, int blockSize);

    /** Clears the state of every machine and of the high-pass and cancels a pending crossfade, as a
        preparation does, without allocating. */
    void reset() noexcept;

    /** Runs the selected machine (both machines during a change) and the high-pass on one or two
        channels, in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    int getCurrentIndex() const noexcept { return current; }
    TapeMachineSlot& getSlot (int index) noexcept { return *slotPtr[(size_t) index]; }

    static constexpr double highPassFrequency = 10.0;

private:
    // One background thread loads every machine's impulse response: a thread per machine made ten
    // per instance, hundreds in a session with many instances. Declared first, so it outlives the slots.
    juce::dsp::ConvolutionMessageQueue loaderQueue;
    std::array<TapeMachineSlot, numSlots> slots;
    std::array<TapeMachineSlot*, numSlots> slotPtr;
    int current = 0;
    int previous = 0;
    juce::AudioBuffer<float> scratch;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> highPass;

    JUCE_DECLARE_NON_COPYABLE (TapeMachineBank)
};
