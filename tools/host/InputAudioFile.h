#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// An audio file to render, read a block at a time so that nothing its header claims decides how
// much memory a render takes. Its length is the frames the file really holds: a WAV or AIFF header
// may promise more than the bytes that follow it.
class InputAudioFile
{
public:
    // Opens the file; false with the reason, which for a WAV the tool cannot read names its kind.
    bool open (const juce::File& file, juce::String& error);

    double sampleRate() const { return reader->sampleRate; }
    int numChannels() const { return static_cast<int> (reader->numChannels); }

    // The frames the file holds, and the frames its header states.
    juce::int64 length() const { return framesHeld; }
    juce::int64 statedLength() const { return reader->lengthInSamples; }

    // Reads the next frames into the block's first two channels: a mono file onto both, a file of
    // more channels its first two.
    void readNext (juce::AudioBuffer<float>& block, int numFrames);

    // What the file is when JUCE's readers refuse it, for the message: "a WAV of 64-bit
    // floating-point samples", "not a WAV, AIFF, FLAC or Ogg Vorbis file".
    static juce::String describeUnreadable (const juce::File& file);

private:
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 framesHeld = 0, position = 0;
};
