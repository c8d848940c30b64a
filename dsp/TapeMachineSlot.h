#pragma once

#include <array>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/JilesAthertonHysteresis.h"

// One machine model, run in place on a block: input gain, oversampled magnetic hysteresis, a low
// shelf, the machine's impulse response and output gain. Built for one (type, variant) pair.
class TapeMachineSlot
{
public:
    /** Builds the machine of this type (0..4) and variant (0..1) and hands its impulse response to
        a loader thread of the convolution's own. Any other pair gives a machine with no response and
        unity gains. */
    TapeMachineSlot (int type, int variant);

    /** The same machine, whose impulse response is loaded by the given queue's thread, which it
        shares with other machines. The queue must outlive the slot. */
    TapeMachineSlot (int type, int variant, juce::dsp::ConvolutionMessageQueue& loaderQueue);

    /** Selects the oversampler (0..4 for 1x..16x) and re-rates the hysteresis when it changes.
        An index outside 0..4 is ignored. */
    void setOversamplingIndex (int index) noexcept;

    /** Passes a HysteresisSolver mode to both channels. */
    void setSolverMode (int mode) noexcept;

    /** Convolution latency + oversampler latency + 5, in host samples. */
    int getLatencySamples() const noexcept;

    /** The same for an oversampling index (0..4) that need not be selected yet, from values fixed
        by prepare, so another thread may ask while process runs. */
    int getLatencySamples (int oversamplingIndex) const noexcept;

    /** Sizes everything for blocks of up to blockSize samples. Keeps the hysteresis state. */
    void prepare (double newSampleRate, int blockSize);

    /** Runs the machine on one or two channels of at most the prepared block size, in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Clears every state: oversamplers, convolution, hysteresis and low shelf. */
    void reset() noexcept;

    /** The hysteresis channel ch (0 left, 1 right). */
    JilesAthertonHysteresis& getHysteresis (int ch) noexcept { return hysteresis[(size_t) ch]; }
    const JilesAthertonHysteresis& getHysteresis (int ch) const noexcept { return hysteresis[(size_t) ch]; }

    float getInputGain() const noexcept { return inGain; }
    float getOutputGain() const noexcept { return outGain; }
    int getOversamplingFactor() const noexcept { return factor; }

    /** The length in samples of the impulse response the convolution runs now: 0 before the first
        prepare, 1 (a unit impulse) for a machine without a response. */
    int getImpulseResponseSize() const noexcept { return convolution.getCurrentIRSize(); }

    static constexpr int numOversamplers = 5;

    // The field derivative comes from the alpha transform, a blend between the bilinear (alpha 1)
    // and backward-difference (alpha 0) derivatives that keeps the high end from ringing.
    static constexpr double derivativeAlpha = 0.8;

    // Added to the reported latency on top of the convolution and the oversampler.
    static constexpr int extraLatencySamples = 5;

    static constexpr int convolutionHeadSize = 128;

private:
    void configure (int type, int variant);
    void processHysteresis (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;

    std::array<JilesAthertonHysteresis, 2> hysteresis;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numOversamplers> oversamplers;
    float sampleRate = 44100.0f;
    int factor = 1;
    int requestedIndex = 0;
    int appliedIndex = 0;
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> lowShelf;
    juce::dsp::Convolution::NonUniform headSize { convolutionHeadSize };
    juce::dsp::Convolution convolution { headSize };
    float inGain = 1.0f;
    float outGain = 1.0f;
    float shelfFrequency = 25.0f;
    float shelfGain = 0.063095726f;
    int preparedConvolutionLatency = 0;

    JUCE_DECLARE_NON_COPYABLE (TapeMachineSlot)
};
