/*
 * Turns command-line text into a normalised parameter value. stepTexts asks the parameter for the
 * text at each evenly spaced step. parse matches that text first, then switch words for a two-step
 * parameter, and otherwise wants a strict number between the texts shown at 0 and 1.
 * describeAccepted builds its message from the same step list, so the message names what parse
 * takes.
 */
#include "tools/host/ParameterText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
    constexpr int textLength = 64;

    // A two-step parameter is a switch; these are the words a switch has always answered to here.
    const char* const offWords[] = { "0", "off", "false", "no" };
    const char* const onWords[] = { "1", "on", "true", "yes" };

    // Step i of n sits at i/(n-1), so both ends are reached: four steps give 0, 1/3, 2/3 and 1.
    // Callers pass at least two steps.
    float normalisedStep (int index, int numSteps)
    {
        return static_cast<float> (index) / static_cast<float> (numSteps - 1);
    }

    bool isOneOf (const juce::String& text, const char* const (&words)[4])
    {
        for (auto* word : words)
            if (text.equalsIgnoreCase (word))
                return true;

        return false;
    }
}

namespace ParameterText
{
    std::optional<double> strictNumber (const juce::String& text)
    {
        const auto digits = text.toStdString();
        const char* first = digits.data();
        const char* const last = first + digits.size();

        // from_chars refuses a leading '+', so it is skipped; "+-3" keeps its plus and fails
        // rather than reading as -3, and a lone "+" fails too.
        if (last - first > 1 && first[0] == '+' && first[1] != '-')
            ++first;

        double value = 0.0;
        const auto [end, status] = std::from_chars (first, last, value, std::chars_format::general);

        // Trailing text, a value out of double's range, and the "inf" or "nan" that from_chars
        // would read are all refused.
        if (status != std::errc() || end != last || ! std::isfinite (value))
            return {};

        return value;
    }

    juce::StringArray stepTexts (juce::AudioProcessorParameter& parameter)
    {
        const int numSteps = parameter.getNumSteps();

        // An empty list tells parse and describeAccepted to treat the parameter as continuous.
        if (! parameter.isDiscrete() || numSteps < 2 || numSteps > maximumListedSteps)
            return {};

        juce::StringArray texts;

        for (int i = 0; i < numSteps; ++i)
            texts.add (parameter.getText (normalisedStep (i, numSteps), textLength).trim());

        return texts;
    }

    std::optional<float> parse (juce::AudioProcessorParameter& parameter, const juce::String& text)
    {
        const auto trimmed = text.trim();
        const auto steps = stepTexts (parameter);

        if (! steps.isEmpty())
        {
            // The first step whose text matches wins, ignoring case, so step texts take precedence
            // over the switch words.
            for (int i = 0; i < steps.size(); ++i)
                if (trimmed.equalsIgnoreCase (steps[i]))
                    return normalisedStep (i, steps.size());

            if (steps.size() == 2)
            {
                if (isOneOf (trimmed, offWords))
                    return 0.0f;

                if (isOneOf (trimmed, onWords))
                    return 1.0f;
            }

            return {};
        }

        const auto value = strictNumber (trimmed);

        if (! value.has_value())
            return {};

        // The ends as the plug-in shows them are the range a user sees in --info, and both belong to it.
        const auto start = parameter.getText (0.0f, textLength).getDoubleValue();
        const auto end = parameter.getText (1.0f, textLength).getDoubleValue();

        // The ends may run downwards, e.g. "24 dB" at 0 and "0 dB" at 1 read as 24 and 0; then 30
        // is refused and 12 accepted.
        if (*value < juce::jmin (start, end) || *value > juce::jmax (start, end))
            return {};

        // Within the range the plug-in reads the number itself, so its skew and steps apply.
        return parameter.getValueForText (trimmed);
    }

    juce::String describeAccepted (juce::AudioProcessorParameter& parameter)
    {
        const auto steps = stepTexts (parameter);

        if (steps.size() == 2)
            return steps[0] + " or " + steps[1] + " (also 0/1, false/true, no/yes)";

        if (! steps.isEmpty())
            return "one of " + steps.joinIntoString (", ");

        return "a number from " + parameter.getText (0.0f, textLength).trim() + " to "
             + parameter.getText (1.0f, textLength).trim();
    }
}
