/*
 * Builds the parameter layout the host sees from two constant tables: every float parameter in
 * table order, then every switch, then the "os" oversampling choice last. Each table row holds
 * everything one JUCE parameter needs, so adding a parameter means adding a row.
 */
#include "core/StavelAudioProcessor.h"

namespace
{
    // start and end bound the range and step is its snapping interval; Ratio, from 1 to 5 in steps
    // of 1, can take only the five whole values 1 to 5.
    struct FloatParameterInfo
    {
        const char* id;
        const char* name;
        float start, end, step, defaultValue;
        const char* label;
    };

    struct BoolParameterInfo
    {
        const char* id;
        const char* name;
        bool defaultValue;
        const char* label;
    };

    // The host sees the parameters in this order; saved sessions and automation depend on it.
    constexpr FloatParameterInfo floatParameters[] = {
        { "knob2", "Threshold", 0.0f, 25.0f, 0.0001f, 0.0f, "Knob2" },
        { "knob4", "Low Cut", 20.0f, 60.0f, 0.001f, 20.0f, "Knob4" },
        { "knob3", "Low Gain", -10.0f, 10.0f, 0.001f, 0.0f, "Knob3" },
        { "knob5", "Mid Gain", -10.0f, 10.0f, 0.001f, 0.0f, "Knob5" },
        { "knob6", "High Gain", -10.0f, 10.0f, 0.001f, 0.0f, "Knob6" },
        { "knob1", "Drive", 0.0f, 24.0f, 0.1f, 0.0f, "Knob1" },
        { "knob7", "Dry/Wet", 0.0f, 100.0f, 0.0001f, 100.0f, "Knob7" },
        { "knob8", "Output Gain", -81.0f, 10.0f, 0.1f, -10.0f, "Knob8" },
        { "knob9", "Ratio", 1.0f, 5.0f, 1.0f, 1.0f, "Knob9" },
        { "knob10", "Attack", 1.0f, 6.0f, 1.0f, 1.0f, "Knob10" },
        { "knob11", "Release", 1.0f, 6.0f, 1.0f, 1.0f, "Knob11" },
    };

    // Of the four Type switches only Type A is on by default.
    constexpr BoolParameterInfo boolParameters[] = {
        { "poweR power", "Main Power", true, "poweR Power" },
        { "ComP power", "Comp on/off", true, "ComP Power" },
        { "EqP power", "EQ on/off", true, "EqP Power" },
        { "TypeA power", "Type A ", true, "TypeA Power" },
        { "TypeB power", "Type B ", false, "TypeB Power" },
        { "TypeC power", "Type C ", false, "TypeC Power" },
        { "TypeD power", "Type D ", false, "TypeD Power" },
    };

    // A skew of 1 keeps each range linear: Output Gain, from -81 to 10, sits at -81 + 0.5 × 91 =
    // -35.5 dB at a normalised value of 0.5.
    constexpr float linearSkew = 1.0f;
}

juce::AudioProcessorValueTreeState::ParameterLayout StavelAudioProcessor::buildParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : floatParameters)
    {
        // Every ID carries version hint 0; the false leaves the skew one-sided, which has no
        // effect at a skew of 1.
        auto parameter = std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { p.id, 0 }, p.name,
            juce::NormalisableRange<float> (p.start, p.end, p.step, linearSkew, false),
            p.defaultValue, p.label);
        layout.add (std::move (parameter));
    }

    for (const auto& p : boolParameters)
    {
        auto parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { p.id, 0 }, p.name,
                                                                      p.defaultValue, p.label);
        layout.add (std::move (parameter));
    }

    // Default index 0 selects the first entry of oversamplingChoices.
    auto oversampling = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "os", 0 }, "OverSampling",
                                                                       oversamplingChoices, 0, "Oversampling Factor");
    layout.add (std::move (oversampling));

    return layout;
}
