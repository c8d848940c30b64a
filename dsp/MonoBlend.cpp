/*
 * Blends each channel with half the sum of all channels, using square-root gains so that dry and
 * wet powers sum to one. process cuts the block into scratch-sized sections and gives each section
 * its slice of one linear ramp across the whole block. processSection builds the half-sum in
 * scratch, scales the channels by the dry gain and adds the scaled half-sum. previousAmount
 * carries the last block's amount, so a change ramps over the next block. prepare must size
 * scratch first.
 */
#include "dsp/MonoBlend.h"

#include <cmath>

void MonoBlend::prepare (float, int blockSize)
{
    scratch.setSize (1, blockSize);
}

void MonoBlend::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto capacity = scratch.getNumSamples();

    // Without a prepared scratch there is nowhere to build the mono sum: the block passes as it is.
    if (numSamples > 0 && capacity == 0)
        return;

    // Amount 0.5 gives dry = wet ≈ 0.707, whose squares sum to 1.
    const auto dryStart = std::sqrt (1.0f - previousAmount);
    const auto wetStart = std::sqrt (previousAmount);
    const auto dryEnd = std::sqrt (1.0f - amount);
    const auto wetEnd = std::sqrt (amount);
    const auto ramping = ! (amount == previousAmount);

    // A block longer than the scratch is blended in scratch-sized chunks along the same ramp.
    const auto along = [numSamples] (float from, float to, int position)
    {
        // The block's end returns the target exactly rather than an interpolated, rounded value.
        if (position == numSamples)
            return to;

        return from + (to - from) * static_cast<float> (position) / static_cast<float> (numSamples);
    };

    for (int start = 0; start < numSamples; start += capacity)
    {
        // With 1000 samples and capacity 512, the sections are 0..512 and 512..1000, ramping over
        // positions 0→512 and then 512→1000.
        const auto end = std::min (start + capacity, numSamples);

        if (ramping)
            processSection (buffer, start, end - start,
                            along (dryStart, dryEnd, start), along (dryStart, dryEnd, end),
                            along (wetStart, wetEnd, start), along (wetStart, wetEnd, end));
        else
            processSection (buffer, start, end - start, dryEnd, dryEnd, wetEnd, wetEnd);
    }

    previousAmount = amount;
}

void MonoBlend::processSection (juce::AudioBuffer<float>& buffer, int start, int length,
                                float dryStart, float dryEnd, float wetStart, float wetEnd) noexcept
{
    // addFrom accumulates, so the previous section's sum must go first.
    scratch.clear();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        scratch.addFrom (0, 0, buffer, channel, start, length, 0.5f);

    if (dryStart == dryEnd && wetStart == wetEnd)
    {
        buffer.applyGain (start, length, dryEnd);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.addFrom (channel, start, scratch, 0, 0, length, wetEnd);

        return;
    }

    // The ramps only run when the amount changed this block.
    buffer.applyGainRamp (start, length, dryStart, dryEnd);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.addFromWithRamp (channel, start, scratch.getReadPointer (0), length, wetStart, wetEnd);
}
