/*
 * Checks three things through the processor's public calls. A parameter jump between the ends of
 * its range must glide without its opposing gain stages overshooting the louder settled level. The
 * high EQ peak frequency must follow the sample rate as tabulated. The output gain conversion must
 * round to the nearest float at every grid step. The gain test feeds a long sine through
 * processBlock in place, block by block, and switches the parameter at one block boundary. It then
 * compares the peaks of the two settled tails with the peak of the whole stretch after the switch.
 */
#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"

#include <cmath>
#include <limits>

namespace
{
    void setParameter (StavelAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // Hosts pass normalised values, so the real value is first mapped into 0..1 through the
        // parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The largest magnitude over both channels of [start, end).
    float peak (const juce::AudioBuffer<float>& buffer, int start, int end)
    {
        float largest = 0.0f;

        // getMagnitude takes a sample count rather than an end index, hence end - start.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            largest = juce::jmax (largest, buffer.getMagnitude (ch, start, end - start));

        return largest;
    }
}

TEST (GainChanges, AJumpBetweenTheExtremesNeverOvershootsTheLouderSettledLevel)
{
    // Drive and its compensation, and the compressor's input and output gains, move in opposite
    // directions; while they glide, their product must not swell past either end.
    struct Case { const char* id; float from, to; int os; };
    const Case cases[] = {
        { "knob1", 24.0f, 0.0f, 0 }, { "knob1", 0.0f, 24.0f, 0 },
        { "knob2", 0.0f, 25.0f, 0 }, { "knob2", 25.0f, 0.0f, 0 },
        { "knob1", 24.0f, 0.0f, 3 }, { "knob2", 0.0f, 25.0f, 3 }, { "knob2", 25.0f, 0.0f, 3 },
    };

    constexpr double rate = 48000.0;
    // At 48 kHz the 96 blocks before the switch last about 0.51 s and the 192 after it about 1.02
    // s. The 20-block tail of 5120 samples spans more than ten 480-sample periods of the 100 Hz
    // sine, so its peak is the sine's settled crest.
    constexpr int blockSize = 256, before = 96 * blockSize, after = 192 * blockSize, tail = 20 * blockSize;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.from) + " -> " + juce::String (c.to) + ", os " + juce::String (c.os));

        StavelAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        setParameter (processor, "os", static_cast<float> (c.os));
        // Both settings land before any block is processed, so the stretch before the switch runs
        // at the starting value from its first sample.
        setParameter (processor, c.id, c.from);

        juce::AudioBuffer<float> audio (2, before + after);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / rate)));

        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // The new value is set just ahead of the block that starts at sample 'before', so
            // every later sample belongs to the glide or to the settled level after it.
            if (start == before)
                setParameter (processor, c.id, c.to);

            // This buffer refers to the slice of audio starting at 'start' rather than copying it,
            // so processBlock overwrites audio in place and the peaks below are read from the
            // output.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
            processor.processBlock (block, midi);
        }

        const float settledBefore = peak (audio, before - tail, before);
        const float settledAfter = peak (audio, before + after - tail, before + after);
        const float louder = juce::jmax (settledBefore, settledAfter);
        // Guards against a silenced output, where every peak sits near zero and the bound below
        // would hold for any glide.
        ASSERT_GT (louder, 0.01f);

        // 0.5 dB is a gain of about 1.059, so with a louder settled peak of 0.2 the glide may
        // reach about 0.212.
        EXPECT_LE (peak (audio, before, before + after), louder * juce::Decibels::decibelsToGain (0.5f))
            << "settled " << settledBefore << " and " << settledAfter;
    }
}

TEST (EqualiserSettings, HighPeakStaysAt15kHzAbove30kHzAndBelowNyquistUnder)
{
    struct Case { double rate; float frequency; };
    // Up to 30 kHz the expected frequency is 0.45 times the rate, e.g. 30000 Hz gives 13500 Hz.
    // From 30001 Hz on it is 15000 Hz, so the switch lies strictly above 30 kHz.
    const Case cases[] = {
        { 22050.0, 9922.5f }, { 24000.0, 10800.0f }, { 30000.0, 13500.0f }, { 30001.0, 15000.0f },
        { 32000.0, 15000.0f }, { 33333.0, 15000.0f }, { 44100.0, 15000.0f }, { 192000.0, 15000.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (StavelAudioProcessor::highPeakFrequency (c.rate), c.frequency) << c.rate;
}

TEST (OutputGainSettings, TrimIsTheDecimalConstantRoundedOnceOverTheWholeGrid)
{
    // "knob8" + 10 is summed in single precision; the trim of 0.889302 dB is then taken off in
    // double and the result rounded once, so each grid value gives the float nearest that difference.
    StavelAudioProcessor processor;
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getValueTreeState().getParameter ("knob8"));
    ASSERT_NE (parameter, nullptr);
    const auto& range = parameter->getNormalisableRange();
    // The range runs from -81 to 10 dB in 0.1 dB steps: 91 / 0.1 gives 910 intervals, hence 911
    // grid values.
    const int steps = juce::roundToInt ((range.end - range.start) / range.interval);
    ASSERT_EQ (steps + 1, 911);

    for (int i = 0; i <= steps; ++i)
    {
        // snapToLegalValue removes the float drift of start + i * interval, so setting is the grid
        // value the parameter itself would hold.
        const float setting = range.snapToLegalValue (range.start + static_cast<float> (i) * range.interval);
        const double exact = static_cast<double> (setting + 10.0f) - 0.889302;
        const float result = StavelAudioProcessor::outputGainDecibels (setting);
        const double error = std::abs (static_cast<double> (result) - exact);

        // result is the float nearest to exact only if neither adjacent float lies closer; ties
        // pass because the comparison is <=.
        for (const float neighbour : { std::nextafter (result, -std::numeric_limits<float>::infinity()),
                                       std::nextafter (result, std::numeric_limits<float>::infinity()) })
            EXPECT_LE (error, std::abs (static_cast<double> (neighbour) - exact)) << "knob8 = " << setting;
    }
}
