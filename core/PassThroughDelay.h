#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// Keeps the recent input of every channel so that audio which skips the signal chain (power off,
// the host's bypass) can still leave as late as the latency the host compensates for. It listens
// to the input all the time, so passing through may start at any block without a gap in time.
class PassThroughDelay
{
public:
    // Room for delays of up to maxDelay samples; allocates, so never on the audio thread.
    void prepare (int numChannels, int maxDelay)
    {
        size = juce::jmax (1, maxDelay + 1);
        history.setSize (juce::jmax (1, numChannels), size, false, true, false);
        history.clear();
        writePosition = 0;
    }

    int getMaxDelay() const noexcept { return size - 1; }

    // Remembers a block of input without touching it.
    void listen (const juce::AudioBuffer<float>& input) noexcept
    {
        const int n = input.getNumSamples();
        const int skipped = juce::jmax (0, n - size);
        const int kept = n - skipped;
        const int first = juce::jmin (kept, size - writePosition);

        for (int ch = 0; ch < channelsFor (input); ++ch)
        {
            const float* source = input.getReadPointer (ch, skipped);
            float* destination = history.getWritePointer (ch);
            std::copy (source, source + first, destination + writePosition);
            std::copy (source + first, source + kept, destination);
        }

        writePosition = (writePosition + kept) % size;
    }

    // Replaces each sample by the one that came in delay samples before it; the values themselves
    // are not touched. A delay outside 0..getMaxDelay() is held to that range.
    void process (juce::AudioBuffer<float>& buffer, int delay) noexcept
    {
        const int n = buffer.getNumSamples();
        const int readOffset = size - juce::jlimit (0, size - 1, delay);

        for (int ch = 0; ch < channelsFor (buffer); ++ch)
        {
            float* samples = buffer.getWritePointer (ch);
            float* line = history.getWritePointer (ch);
            int write = writePosition;
            int read = (write + readOffset) % size;

            for (int i = 0; i < n; ++i)
            {
                line[write] = samples[i];
                samples[i] = line[read];

                if (++write == size)
                    write = 0;

                if (++read == size)
                    read = 0;
            }
        }

        writePosition = (writePosition + n) % size;
    }

private:
    int channelsFor (const juce::AudioBuffer<float>& buffer) const noexcept
    {
        return juce::jmin (buffer.getNumChannels(), history.getNumChannels());
    }

    juce::AudioBuffer<float> history;
    int size = 1;
    int writePosition = 0;
};
