/*
 * Loads the built VST3 bundle through HostedPlugin and JUCE's VST3 hosting, as a DAW would, and
 * checks what a host sees. That covers the plug-in description, the nineteen parameters with their
 * hashed IDs, names and texts, a session state carried into a fresh instance, and the accepted bus
 * layouts. Each test loads its own instances, and expectedParameters lists the parameters in the
 * order the host shows them.
 */
#include <gtest/gtest.h>

#include "tools/host/HostedPlugin.h"

// The built VST3 bundle, loaded through JUCE's VST3 hosting the way a DAW loads it.
namespace
{
    juce::File bundle() { return HostedPlugin::bundleFor (juce::File (VORLUND_VST3_MODULE)); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions work only in functions
    // returning void, so each caller asserts on the returned pointer itself.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto plugin = HostedPlugin::load (bundle(), sampleRate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    struct ExpectedParameter
    {
        const char* id;
        // The host-side ID, compared both with the hosted parameter's ID string and with
        // HostedPlugin::vst3ParameterId.
        juce::uint32 vst3Id;
        const char* name;
        const char* label;
        // Texts the parameter shows at normalised 0, at normalised 1 and at its default value.
        const char* minText;
        const char* maxText;
        const char* defaultText;
    };

    // vst3Id is what hosts store in their sessions, written out so that any change in how the
    // module derives it fails here. Worked out once outside JUCE: the UTF-32 code points c of the
    // string ID folded as h = (31 * h + c) mod 2^32 from h = 0, then the top bit cleared (for
    // "os": 31 * 111 + 115 = 3556), by a few lines of Python and checked by hand for "os".
    const ExpectedParameter expectedParameters[] = {
        { "knob2", 102203516, "Threshold", "Knob2", "0.0000", "25.0000", "0.0000" },
        { "knob4", 102203518, "Low Cut", "Knob4", "20.000", "60.000", "20.000" },
        { "knob3", 102203517, "Low Gain", "Knob3", "-10.000", "10.000", "0.000" },
        { "knob5", 102203519, "Mid Gain", "Knob5", "-10.000", "10.000", "0.000" },
        { "knob6", 102203520, "High Gain", "Knob6", "-10.000", "10.000", "0.000" },
        { "knob1", 102203515, "Drive", "Knob1", "0.0", "24.0", "0.0" },
        { "knob7", 102203521, "Dry/Wet", "Knob7", "0.0000", "100.0000", "100.0000" },
        { "knob8", 102203522, "Output Gain", "Knob8", "-81.0", "10.0", "-10.0" },
        { "knob9", 102203523, "Ratio", "Knob9", "1", "5", "1" },
        { "knob10", 1020825365, "Attack", "Knob10", "1", "6", "1" },
        { "knob11", 1020825366, "Release", "Knob11", "1", "6", "1" },
        { "poweR power", 642065930, "Main Power", "poweR Power", "Off", "On", "On" },
        { "ComP power", 951122100, "Comp on/off", "ComP Power", "Off", "On", "On" },
        { "EqP power", 365091561, "EQ on/off", "EqP Power", "Off", "On", "On" },
        { "TypeA power", 1459030988, "Type A ", "TypeA Power", "Off", "On", "On" },
        { "TypeB power", 199051021, "Type B ", "TypeB Power", "Off", "On", "Off" },
        { "TypeC power", 1086554702, "Type C ", "TypeC Power", "Off", "On", "Off" },
        { "TypeD power", 1974058383, "Type D ", "TypeD Power", "Off", "On", "Off" },
        { "os", 3556, "OverSampling", "Oversampling Factor", "off", "8x", "off" },
    };
}

TEST (HostedModule, DescribesItselfToTheHost)
{
    juce::PluginDescription description;
    juce::String error;
    // Reads the description from the bundle and prints the loader's error text if that fails.
    ASSERT_TRUE (HostedPlugin::describe (bundle(), description, error)) << error;

    EXPECT_EQ (description.name, "VorlundV2");
    EXPECT_EQ (description.manufacturerName, "Quellmark");
    EXPECT_EQ (description.version, "3.3");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostedModule, ShowsNineteenParametersInOrderUnderTheirHashedIds)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();

    // JUCE's VST3 client appends its own bypass parameter after the plug-in's nineteen.
    ASSERT_EQ (parameters.size(), 20);
    // Index 19 is the client's bypass, so the loop below covers only indices 0 to 18 and the table
    // needs no row for it.
    EXPECT_EQ (parameters[19]->getName (64), "Bypass");

    // Relies on the table's order matching the host's: knob2 comes first and knob1 sixth, so any
    // reordering in the module fails here.
    for (int i = 0; i < 19; ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (expected.id);

        // The host sees each ID as the decimal string of the hashed number, for example "3556" for
        // os.
        EXPECT_EQ (parameter->getParameterID(), juce::String (expected.vst3Id));
        // Checks that HostedPlugin derives the same number from the string ID as the table does.
        EXPECT_EQ (HostedPlugin::vst3ParameterId (expected.id), expected.vst3Id);
        EXPECT_EQ (parameter->getName (64), expected.name);
        EXPECT_EQ (parameter->getLabel(), expected.label);
        EXPECT_EQ (parameter->getText (0.0f, 32), expected.minText);
        EXPECT_EQ (parameter->getText (1.0f, 32), expected.maxText);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 32), expected.defaultText);
        // A freshly loaded instance must sit at its default, so the current value shows the same
        // text.
        EXPECT_EQ (parameter->getText (parameter->getValue(), 32), expected.defaultText);
    }
}

TEST (HostedModule, StateRoundTripsThroughTheHost)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);

    const std::pair<const char*, const char*> settings[] = {
        { "knob1", "12.5" }, { "knob8", "-3" }, { "knob9", "4" }, { "os", "4x" },
        { "TypeA power", "Off" }, { "TypeD power", "On" }, { "EqP power", "Off" }, { "knob4", "33.25" },
    };

    // Every setting is off its default, so a state that dropped one would show up in the
    // comparison below.
    for (const auto& [id, text] : settings)
        ASSERT_TRUE (HostedPlugin::setParameterFromText (*first, id, text)) << id;

    // The parameter tree copies new values into its state on a message-thread timer; a host
    // saves its session some time after the user's last change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    // A second, freshly loaded instance, so its values can come only from the state blob.
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // Compares the display texts of the plug-in's nineteen parameters and leaves out the bypass at
    // index 19.
    for (int i = 0; i < 19; ++i)
    {
        SCOPED_TRACE (expectedParameters[i].id);
        auto* a = first->getParameters()[i];
        auto* b = second->getParameters()[i];
        EXPECT_EQ (a->getText (a->getValue(), 32), b->getText (b->getValue(), 32));
    }

    // Also checks one value by its absolute text, since the loop would pass if both instances had
    // kept their defaults.
    auto* drive = HostedPlugin::findParameter (*second, "knob1");
    ASSERT_NE (drive, nullptr);
    EXPECT_EQ (drive->getText (drive->getValue(), 32), "12.5");
}

TEST (HostedModule, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set input, output;
        bool accepted;
    };

    // Only equal mono or stereo on both sides is accepted. Mismatched widths and the wider sets
    // are rejected.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getDescription() + " -> " + c.output.getDescription()).toStdString());
        // One input and one output bus, each set to the case's channel set.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    }
}
