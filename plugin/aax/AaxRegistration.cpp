/*
 * Builds the effect's description for a host: names, category, the two creation functions, and one
 * component description per stem-format pair the processor accepts on its main buses.
 * registerPlugin holds JUCE initialised for the call, takes a descriptor from the collection and
 * lets describeEffect fill it, then adds the effect ID, manufacturer, package names and version.
 * describeEffect makes a temporary processor and walks every input-output format pair. It drops
 * pairs a host is not assumed to support or the processor refuses, and has describeComponent lay
 * out each kept pair's context fields and properties.
 */
#include "plugin/aax/AaxRegistration.h"

#include <algorithm>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include "plugin/aax/AaxEffect.h"
#include "plugin/aax/AaxEffectGui.h"
#include "plugin/aax/AaxStemFormats.h"

namespace vorlund::aax
{
namespace
{
    // JUCE's plug-in settings name the category by its AAX enumerator; this layer supplies its value.
    [[maybe_unused]] constexpr std::uint32_t AAX_ePlugInCategory_Dynamics = 0x00000002;

    using BusesLayout = juce::AudioProcessor::BusesLayout;

    // Each bus starts at its default layout, inputs before outputs, as the base that
    // isLayoutSupported may adjust; a bus the processor returns as null is left out.
    BusesLayout allBusesAtTheirDefaults (const juce::AudioProcessor& processor)
    {
        BusesLayout layout;

        for (const bool isInput : { true, false })
        {
            auto& sets = isInput ? layout.inputBuses : layout.outputBuses;

            for (int index = 0; index < processor.getBusCount (isInput); ++index)
                if (const auto* bus = processor.getBus (isInput, index))
                    sets.add (bus->getDefaultLayout());
        }

        return layout;
    }

    /** The layout in which the processor runs the given main buses, any further buses off;
        nothing when it refuses the pair. */
    std::optional<BusesLayout> layoutForMainBuses (const juce::AudioProcessor& processor,
                                                   const juce::AudioChannelSet& input,
                                                   const juce::AudioChannelSet& output)
    {
        auto layout = allBusesAtTheirDefaults (processor);

        // isLayoutSupported may rewrite layout into a combination the processor accepts with this
        // main input; a refusal drops the pair, and a processor without the bus skips the test.
        if (const auto* bus = processor.getBus (true, 0))
            if (! bus->isLayoutSupported (input, &layout))
                return std::nullopt;

        if (const auto* bus = processor.getBus (false, 0))
            if (! bus->isLayoutSupported (output, &layout))
                return std::nullopt;

        // Settling one bus may have moved the other.
        if ((! layout.inputBuses.isEmpty() && layout.inputBuses.getReference (0) != input)
            || (! layout.outputBuses.isEmpty() && layout.outputBuses.getReference (0) != output))
            return std::nullopt;

        // Extra buses such as side chains are switched off, since the contexts carry only the main
        // input and output.
        for (int index = 1; index < layout.inputBuses.size(); ++index)
            layout.inputBuses.getReference (index) = juce::AudioChannelSet::disabled();

        for (int index = 1; index < layout.outputBuses.size(); ++index)
            layout.outputBuses.getReference (index) = juce::AudioChannelSet::disabled();

        // The whole-layout check catches processors that accept each main bus alone but not this
        // layout with the extra buses disabled.
        if (! processor.checkBusesLayoutSupported (layout))
            return std::nullopt;

        return layout;
    }

    void describeComponent (ComponentDescriptor& component, const juce::AudioProcessor& processor,
                            StemFormat inputFormat, const juce::AudioChannelSet& input,
                            StemFormat outputFormat, const juce::AudioChannelSet& output)
    {
        // Fields are added in the order of AlgorithmContext's members, so each pointer slot the
        // host fills lands in the member process reads.
        component.AddAudioIn (inputChannelsField);
        component.AddAudioOut (outputChannelsField);
        component.AddAudioBufferLength (bufferSizeField);
        // A 32-bit port, which process reads through context.bypass with non-zero meaning
        // bypassed.
        component.AddDataInPort (bypassField, sizeof (std::int32_t));
        // One pointer wide: the block into which ResetFieldData writes this effect.
        component.AddPrivateData (effectField, sizeof (Effect*));

        // Hosts allow no gaps among a context's fields, so the absent meters and side chain
        // still take their places.
        component.AddPrivateData (meterTapsField, sizeof (std::uintptr_t));

        // Without a property map the properties are skipped, but the side-chain field and the
        // process procedure are still added, with a null map.
        auto* properties = component.NewPropertyMap();

        if (properties != nullptr)
        {
            properties->AddProperty (manufacturerId, JucePlugin_AAXManufacturerCode);
            properties->AddProperty (productId, JucePlugin_AAXProductId);
            properties->AddProperty (canBypass, JucePlugin_AAXDisableBypass ? 0 : 1);
            properties->AddProperty (inputStemFormat, static_cast<PropertyValue> (inputFormat));
            properties->AddProperty (outputStemFormat, static_cast<PropertyValue> (outputFormat));
            // The ID is derived by the processor from this input-output pair, so each layout's
            // component carries its own.
            properties->AddProperty (plugInIdNative, processor.getAAXPluginIDForMainBusConfig (input, output, false));

           #if ! JucePlugin_AAXDisableAudioSuite
            properties->AddProperty (plugInIdAudioSuite, processor.getAAXPluginIDForMainBusConfig (input, output, true));
           #endif

            properties->AddProperty (multiMonoSupport, JucePlugin_AAXDisableMultiMono ? 0 : 1);
            properties->AddProperty (observesTransportState, 1);
        }

        // The side-chain slot comes after the properties yet still holds its place in field order.
        component.AddPrivateData (sideChainField, sizeof (std::uintptr_t));
        // Every component shares this procedure; it finds each instance's effect through the
        // effect field.
        component.AddProcessProc_Native (&AaxEffect::processInstances, properties);
    }

    void describeEffect (EffectDescriptor& descriptor)
    {
        // Describing needs a live processor for its names and bus rule, made as a plug-in client
        // makes it, so its constructor runs with all its effects.
        const auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);

        // The build's name goes first, and duplicates are removed keeping the first, so an
        // alternate name equal to it is not added twice.
        auto names = processor->getAlternateDisplayNames();
        names.insert (0, JucePlugin_Name);
        names.removeDuplicates (false);

        for (const auto& name : names)
            descriptor.AddName (name.toRawUTF8());

        descriptor.AddCategory (JucePlugin_AAXCategory);

        // No meter descriptions: this layer offers none, and the processor has no meter parameters.
        jassert (std::none_of (processor->getParameters().begin(), processor->getParameters().end(),
                               [] (const auto* parameter) { return ((parameter->getCategory() & 0xffff0000) >> 16) == 2; }));

        descriptor.AddProcPtr (reinterpret_cast<void*> (&AaxEffectGui::create), createEffectGuiProcId);
        descriptor.AddProcPtr (reinterpret_cast<void*> (&AaxEffect::create), createEffectProcId);

        const auto& formats = stemFormats();
        // A side without buses describes only stemFormatNone; the max with 1 below still runs its
        // loop once. A processor with only output buses gives 1 by 18 pairs before filtering.
        const auto numInputFormats  = processor->getBusCount (true)  > 0 ? formats.size() : size_t { 0 };
        const auto numOutputFormats = processor->getBusCount (false) > 0 ? formats.size() : size_t { 0 };

        for (size_t in = 0; in < std::max (numInputFormats, size_t { 1 }); ++in)
        {
            const auto inputFormat = numInputFormats > 0 ? formats[in].format : stemFormatNone;
            const auto input = numInputFormats > 0 ? formats[in].channels : juce::AudioChannelSet::disabled();

            for (size_t out = 0; out < std::max (numOutputFormats, size_t { 1 }); ++out)
            {
                const auto outputFormat = numOutputFormats > 0 ? formats[out].format : stemFormatNone;
                const auto output = numOutputFormats > 0 ? formats[out].channels : juce::AudioChannelSet::disabled();

                // Pairs with a format beyond the assumed-supported range get no component,
                // whatever the processor would accept, for example 7.0.2 or any ambisonic order.
                if (! hostAssumedToSupport (inputFormat) || ! hostAssumedToSupport (outputFormat))
                    continue;

                if (! layoutForMainBuses (*processor, input, output))
                    continue;

                // A pair for which the descriptor gives no component is passed over.
                if (auto* component = descriptor.NewComponentDescriptor())
                {
                    describeComponent (*component, *processor, inputFormat, input, outputFormat, output);
                    descriptor.AddComponent (component);
                }
            }
        }
    }
} // namespace

Result registerPlugin (Collection* collection)
{
    if (collection == nullptr)
        return errorNullObject;

    // Keeps JUCE running while describeEffect makes its processor, even when the host registers
    // without calling ACFStartup first.
    const juce::ScopedJuceInitialiser_GUI juceLibrary;

    auto* descriptor = collection->NewDescriptor();

    if (descriptor == nullptr)
        return errorNullObject;

    describeEffect (*descriptor);

    // The collection's answers to these calls are not consulted, so success reports only that a
    // descriptor was obtained and filled.
    collection->AddEffect (JUCE_STRINGIFY (JucePlugin_AAXIdentifier), descriptor);
    collection->SetManufacturerName (JucePlugin_Manufacturer);
    collection->AddPackageName (JucePlugin_Desc);
    collection->AddPackageName (JucePlugin_Name);
    collection->SetPackageVersion (JucePlugin_VersionCode);
    return success;
}

} // namespace vorlund::aax
