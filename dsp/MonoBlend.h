#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Blends every channel of a block with the half-sum of all channels by an equal-power law; a
// change of amount is spread over one block so that it never clicks.
class MonoBlend
{
public:
    // 0 leaves the channels alone, 1 makes each the half-sum of all; taken up by the next block.
    void setAmount (float newAmount) noexcept { amount = newAmount; }

    // Sizes the mono scratch for the largest block; allocates, so call outside processing.
    void prepare (float sampleRate, int blockSize);

    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    float amount = 0.0f;
    float previousAmount = 0.0f;
    juce::AudioBuffer<float> scratch;

    void processSection (juce::AudioBuffer<float>& buffer, int start, int length,
                         float dryStart, float dryEnd, float wetStart, float wetEnd) noexcept;
};
