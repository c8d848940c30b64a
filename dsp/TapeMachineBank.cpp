#include "dsp/TapeMachineBank.h"

TapeMachineBank::TapeMachineBank()
    : slots { TapeMachineSlot { 0, 0, loaderQueue }, TapeMachineSlot { 1, 0, loaderQueue },
              TapeMachineSlot { 2, 0, loaderQueue }, TapeMachineSlot { 3, 0, loaderQueue },
              TapeMachineSlot { 4, 0, loaderQueue }, TapeMachineSlot { 0, 1, loaderQueue },
              TapeMachineSlot { 1, 1, loaderQueue }, TapeMachineSlot { 2, 1, loaderQueue },
              TapeMachineSlot { 3, 1, loaderQueue }, TapeMachineSlot { 4, 1, loaderQueue } }
{
    for (size_t i = 0; i < slots.size(); ++i)
        slotPtr[i] = &slots[i];
}

void TapeMachineBank::selectMachine (int type, int variant) noexcept
{
    if (type >= 0 && type < numTypes && variant >= 0 && variant < numVariants)
        current = type + numTypes * variant;
}

void TapeMachineBank::setOversamplingIndex (int index) noexcept
{
    for (auto* slot : slotPtr)
        slot->setOversamplingIndex (index);
}

void TapeMachineBank::setSolverMode (int mode) noexcept
{
    for (auto* slot : slotPtr)
        slot->setSolverMode (mode);
}

int TapeMachineBank::getLatencySamples() const noexcept
{
    return slotPtr[(size_t) current]->getLatencySamples();
}

int TapeMachineBank::getLatencySamples (int oversamplingIndex) const noexcept
{
    // Every machine has the same oversamplers and convolution head, so any one answers for all;
    // the selection, which the audio thread changes, is left alone.
    return slots[0].getLatencySamples (oversamplingIndex);
}

void TapeMachineBank::prepare (double sampleRate, int blockSize)
{
    for (auto* slot : slotPtr)
        slot->prepare (sampleRate, blockSize);

    // A selection made before the preparation takes effect at once, without a crossfade.
    previous = current;

    scratch.setSize (2, blockSize);

    *highPass.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, static_cast<float> (highPassFrequency));
    highPass.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });
}

void TapeMachineBank::reset() noexcept
{
    for (auto* slot : slotPtr)
        slot->reset();

    previous = current;
    highPass.reset();
}

void TapeMachineBank::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (current == previous)
    {
        slotPtr[(size_t) current]->process (buffer);
    }
    else
    {
        // The outgoing machine runs once more on a copy of the same input and fades out while the
        // incoming one fades in. The two ramps are accumulated separately in single precision.
        const int n = buffer.getNumSamples();
        scratch.makeCopyOf (buffer, true);

        slotPtr[(size_t) current]->process (buffer);
        slotPtr[(size_t) previous]->process (scratch);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, 0, n, 0.0f, 1.0f);

        for (int ch = 0; ch < scratch.getNumChannels(); ++ch)
            scratch.applyGainRamp (ch, 0, n, 1.0f, 0.0f);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.addFrom (ch, 0, scratch, ch, 0, n);

        previous = current;
    }

    juce::dsp::AudioBlock<float> block (buffer);
    highPass.process (juce::dsp::ProcessContextReplacing<float> (block));
}
