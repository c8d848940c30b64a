/*
 * Pins down the parameter set the processor shows a host and its answers to the host's other
 * queries. A table lists each parameter's id, kind, name, range, default and label in host order,
 * and the tests walk the processor's parameter list against it. Values are round-tripped through
 * JUCE's default text conversions. The processor's cached raw value pointers are checked against
 * the value tree's own values and defaults. A test-access struct reads private state that no
 * public call reports, and the last tests cover program handling and which bus layouts are
 * accepted, both directly and through setBusesLayout.
 */
#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

// Reaches the processor's private copies that nothing public reports.
struct StavelAudioProcessorTestAccess
{
    static bool powerOn (const StavelAudioProcessor& p) { return p.powerOn; }
    static bool compressorOn (const StavelAudioProcessor& p) { return p.compressorOn; }
    static bool eqOn (const StavelAudioProcessor& p) { return p.eqOn; }
    static int lastOversamplingIndex (const StavelAudioProcessor& p) { return p.lastOversamplingIndex; }

    // The raw value pointers with the parameter each was fetched for.
    static std::vector<std::pair<const char*, std::atomic<float>*>> rawPointers (const StavelAudioProcessor& p)
    {
        // The pairs follow member order, not host order. The defaults test matches each pair to
        // its table row by id and compares the count, 19, with the table's.
        return { { "TypeA power", p.typeAParam }, { "TypeB power", p.typeBParam }, { "TypeC power", p.typeCParam },
                 { "TypeD power", p.typeDParam }, { "os", p.oversamplingParam }, { "poweR power", p.powerParam },
                 { "ComP power", p.compPowerParam }, { "EqP power", p.eqPowerParam }, { "knob1", p.driveParam },
                 { "knob8", p.outputGainParam }, { "knob2", p.thresholdParam }, { "knob3", p.lowGainParam },
                 { "knob5", p.midGainParam }, { "knob6", p.highGainParam }, { "knob4", p.lowCutParam },
                 { "knob7", p.dryWetParam }, { "knob9", p.ratioParam }, { "knob10", p.attackParam },
                 { "knob11", p.releaseParam } };
    }
};

namespace
{
    enum class Kind { floating, boolean, choice };

    // For the booleans and the choice, start, end and step describe the 0..1 or 0..3 index range.
    // defaultValue is in real units, with 1 for on and 0 for off.
    struct ParameterRow
    {
        const char* id;
        Kind kind;
        const char* name;
        float start, end, step, defaultValue;
        const char* label;
    };

    // What the host sees, in the host's order. Steps are float literals: the nearest single-precision
    // values, as the parameters hold them.
    const ParameterRow parameterTable[] = {
        { "knob2", Kind::floating, "Threshold", 0.0f, 25.0f, 0.0001f, 0.0f, "Knob2" },
        { "knob4", Kind::floating, "Low Cut", 20.0f, 60.0f, 0.001f, 20.0f, "Knob4" },
        { "knob3", Kind::floating, "Low Gain", -10.0f, 10.0f, 0.001f, 0.0f, "Knob3" },
        { "knob5", Kind::floating, "Mid Gain", -10.0f, 10.0f, 0.001f, 0.0f, "Knob5" },
        { "knob6", Kind::floating, "High Gain", -10.0f, 10.0f, 0.001f, 0.0f, "Knob6" },
        { "knob1", Kind::floating, "Drive", 0.0f, 24.0f, 0.1f, 0.0f, "Knob1" },
        { "knob7", Kind::floating, "Dry/Wet", 0.0f, 100.0f, 0.0001f, 100.0f, "Knob7" },
        { "knob8", Kind::floating, "Output Gain", -81.0f, 10.0f, 0.1f, -10.0f, "Knob8" },
        { "knob9", Kind::floating, "Ratio", 1.0f, 5.0f, 1.0f, 1.0f, "Knob9" },
        { "knob10", Kind::floating, "Attack", 1.0f, 6.0f, 1.0f, 1.0f, "Knob10" },
        { "knob11", Kind::floating, "Release", 1.0f, 6.0f, 1.0f, 1.0f, "Knob11" },
        { "poweR power", Kind::boolean, "Main Power", 0.0f, 1.0f, 1.0f, 1.0f, "poweR Power" },
        { "ComP power", Kind::boolean, "Comp on/off", 0.0f, 1.0f, 1.0f, 1.0f, "ComP Power" },
        { "EqP power", Kind::boolean, "EQ on/off", 0.0f, 1.0f, 1.0f, 1.0f, "EqP Power" },
        { "TypeA power", Kind::boolean, "Type A ", 0.0f, 1.0f, 1.0f, 1.0f, "TypeA Power" },
        { "TypeB power", Kind::boolean, "Type B ", 0.0f, 1.0f, 1.0f, 0.0f, "TypeB Power" },
        { "TypeC power", Kind::boolean, "Type C ", 0.0f, 1.0f, 1.0f, 0.0f, "TypeC Power" },
        { "TypeD power", Kind::boolean, "Type D ", 0.0f, 1.0f, 1.0f, 0.0f, "TypeD Power" },
        { "os", Kind::choice, "OverSampling", 0.0f, 3.0f, 1.0f, 0.0f, "Oversampling Factor" },
    };

    // The expected "os" choice names in index order; index 2 reads "4x", which the text test
    // relies on.
    const juce::StringArray oversamplingItems { "off", "2x", "4x", "8x" };

    // A raw value starts from the default's normalised form, so it may sit a rounding step away.
    constexpr float rawTolerance = 1.0e-5f;
}

//==============================================================================
TEST (Parameters, HostSeesTheTableInOrder)
{
    StavelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The sizes must match first, so that indexing parameterTable by host index below stays in
    // bounds.
    ASSERT_EQ (parameters.size(), static_cast<int> (std::size (parameterTable)));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);

        // Every parameter is expected to be ranged; the cast gives null for any other kind.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->paramID, row.id);
        EXPECT_EQ (ranged->getParameterIndex(), i);
        EXPECT_EQ (ranged->getName (1024), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        // The tree must hand back the very same object, not merely one with the same id.
        EXPECT_EQ (processor.getValueTreeState().getParameter (row.id), ranged);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.step);
        // Every range is linear: skew 1 and not symmetric.
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // getDefaultValue is normalised, so it is mapped back to real units before it is compared
        // with the table.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, rawTolerance);

        switch (row.kind)
        {
            case Kind::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                break;

            case Kind::boolean:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                // get reads the current value, so a fresh processor must still hold its default.
                EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged)->get(), row.defaultValue != 0.0f);
                break;

            case Kind::choice:
                ASSERT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr);
                EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (ranged)->choices, oversamplingItems);
                EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (ranged)->getIndex(), 0);
                break;
        }
    }
}

TEST (Parameters, OversamplingChoicesComeFromTheProcessorsList)
{
    StavelAudioProcessor processor;
    EXPECT_EQ (processor.getOversamplingChoices(), oversamplingItems);

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getValueTreeState().getParameter ("os"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->choices, processor.getOversamplingChoices());
}

TEST (Parameters, TextUsesJucesDefaultConversions)
{
    StavelAudioProcessor processor;
    auto& tree = processor.getValueTreeState();

    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // The decimals follow each step; no parameter brings conversions of its own.
    const Case cases[] = {
        { "knob8", -10.0f, "-10.0" },
        { "knob2", 12.5f, "12.5000" },
        { "knob4", 33.0f, "33.000" },
        { "knob9", 3.0f, "3" },
        { "poweR power", 1.0f, "On" },
        { "TypeB power", 0.0f, "Off" },
        { "os", 2.0f, "4x" },
    };

    // Each case goes both ways: value to text through the normalised form, then the same text back
    // to a value. For example, knob2's 0.0001 step gives four places, so 12.5 reads "12.5000",
    // while knob9's step of 1 gives "3".
    for (const auto& c : cases)
    {
        auto* parameter = tree.getParameter (c.id);
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 0), c.text) << c.id;
        // Parsing after the normalised round trip can land slightly off the value, hence the 1e-4
        // slack.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.value, 1.0e-4f) << c.id;
    }
}

//==============================================================================
TEST (Processor, StartsWithDefaultsAndQuietMeters)
{
    StavelAudioProcessor processor;
    auto& tree = processor.getValueTreeState();

    // No block has been processed yet, so every meter slot must read exactly zero.
    for (int i = 0; i < StavelAudioProcessor::numMeterValues; ++i)
        EXPECT_EQ (processor.getMeterValues()[i], 0.0f) << "meter value " << i;

    EXPECT_TRUE (StavelAudioProcessorTestAccess::powerOn (processor));
    EXPECT_TRUE (StavelAudioProcessorTestAccess::compressorOn (processor));
    EXPECT_TRUE (StavelAudioProcessorTestAccess::eqOn (processor));
    // -1 lies outside the four "os" indices 0..3, so it matches no oversampling setting a host can
    // choose.
    EXPECT_EQ (StavelAudioProcessorTestAccess::lastOversamplingIndex (processor), -1);

    const auto pointers = StavelAudioProcessorTestAccess::rawPointers (processor);
    ASSERT_EQ (pointers.size(), std::size (parameterTable));

    for (const auto& [id, pointer] : pointers)
    {
        SCOPED_TRACE (id);
        ASSERT_NE (pointer, nullptr);
        // Identity with getRawParameterValue shows that each pointer was fetched for the id it is
        // paired with, not for some other parameter.
        EXPECT_EQ (pointer, tree.getRawParameterValue (id));

        // id is copied into an init-capture because C++17 lambdas cannot capture a structured
        // binding directly.
        const auto row = std::find_if (std::begin (parameterTable), std::end (parameterTable),
                                       [id = id] (const ParameterRow& r) { return std::strcmp (r.id, id) == 0; });
        ASSERT_NE (row, std::end (parameterTable));
        // The raw atomic holds the real value, so it is compared in real units within
        // rawTolerance.
        EXPECT_NEAR (pointer->load(), row->defaultValue, rawTolerance);
    }
}

TEST (Processor, AnswersTheHostsOtherQuestions)
{
    StavelAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "VorlundV2");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // The one program is named after the default preset, whatever index the host asks about,
    // and program changes and renames change nothing.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    // The indices -1 and 7 lie outside the single program and are asked as well.
    for (const int index : { 0, 1, -1, 7 })
        EXPECT_EQ (processor.getProgramName (index), "Default") << index;

    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // A fresh processor starts with one stereo input bus and one stereo output bus.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        // optional tells a missing bus (nullopt) apart from a bus that exists but is disabled; the
        // table rejects both.
        std::optional<Set> input, output;
        bool accepted;
    };

    // Only matching mono or stereo on both sides is accepted. A discrete two-channel set is
    // rejected even though it has stereo's channel count, so the check goes by channel set, not by
    // count.
    const Case cases[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "no input bus to stereo", std::nullopt, Set::stereo(), false },
        { "disabled input to stereo", Set::disabled(), Set::stereo(), false },
        { "stereo to disabled output", Set::stereo(), Set::disabled(), false },
        { "stereo to no output bus", Set::stereo(), std::nullopt, false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
        { "quadraphonic to quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
        { "LCR to LCR", Set::createLCR(), Set::createLCR(), false },
        { "discrete pair to discrete pair", Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    StavelAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        if (c.input)
            layout.inputBuses.add (*c.input);

        if (c.output)
            layout.outputBuses.add (*c.output);

        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // Through the route a host takes.
    juce::AudioProcessor::BusesLayout mono;
    // The mono layout is applied first, so the refused mixed layout below can be shown to leave it
    // in place.
    mono.inputBuses.add (Set::mono());
    mono.outputBuses.add (Set::mono());
    EXPECT_TRUE (processor.setBusesLayout (mono));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);

    juce::AudioProcessor::BusesLayout mixed;
    mixed.inputBuses.add (Set::stereo());
    mixed.outputBuses.add (Set::mono());
    EXPECT_FALSE (processor.setBusesLayout (mixed));
    // The input still has one channel: the refused layout did not replace the mono one.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
}
