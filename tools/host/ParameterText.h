#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Reads a value typed on the command line for a hosted parameter, judged by what the plug-in
// shows a host: a stepped parameter takes the text of one of its steps, a continuous one a number
// between the values its two ends show. A text the parameter cannot take is refused rather than
// clamped or read as zero, so a typo never turns into a quietly different setting.
namespace ParameterText
{
    // The normalised value for the text (surrounding spaces ignored), or nothing when the
    // parameter cannot take it.
    std::optional<float> parse (juce::AudioProcessorParameter& parameter, const juce::String& text);

    // The texts a stepped parameter's steps show, in order; none for a continuous parameter.
    juce::StringArray stepTexts (juce::AudioProcessorParameter& parameter);

    // What the parameter takes, for a message: "a number from 0.0 to 24.0", "one of off, 2x, 4x, 8x",
    // "Off or On (also 0/1, false/true, no/yes)".
    juce::String describeAccepted (juce::AudioProcessorParameter& parameter);

    // The whole text as one finite decimal number: "9", "-4.25", "+3", "1e1". JUCE's own reading
    // takes the leading digits of anything and reads "abc" as 0, and "nan" as not-a-number.
    std::optional<double> strictNumber (const juce::String& text);

    // More steps than this are a continuous parameter in all but name, and listing them helps no one.
    inline constexpr int maximumListedSteps = 64;
}
