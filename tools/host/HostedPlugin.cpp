#include "tools/host/HostedPlugin.h"

namespace HostedPlugin
{
    juce::File bundleFor (const juce::File& moduleOrBundle)
    {
        if (moduleOrBundle.hasFileExtension (".vst3"))
            return moduleOrBundle;

        // <bundle>.vst3/Contents/<arch>/<name>.so
        auto bundle = moduleOrBundle.getParentDirectory().getParentDirectory().getParentDirectory();
        return bundle.hasFileExtension (".vst3") ? bundle : moduleOrBundle;
    }

    bool describe (const juce::File& bundle, juce::PluginDescription& result, juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundleFor (bundle).getFullPathName());

        if (found.isEmpty())
        {
            error = "no VST3 plug-in found in " + bundle.getFullPathName();
            return false;
        }

        result = *found.getFirst();
        return true;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                     juce::String& error)
    {
        juce::PluginDescription description;

        if (! describe (bundle, description, error))
            return {};

        juce::VST3PluginFormat format;
        return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    }

    juce::uint32 vst3ParameterId (const juce::String& stringId)
    {
        return static_cast<juce::uint32> (stringId.hashCode()) & 0x7FFFFFFFu;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& stringId)
    {
        const auto wanted = juce::String (vst3ParameterId (stringId));

        for (auto* parameter : plugin.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (withId->getParameterID() == wanted)
                    return parameter;

        return nullptr;
    }

    bool setParameterFromText (juce::AudioProcessor& plugin, const juce::String& stringId, const juce::String& text)
    {
        auto* parameter = findParameter (plugin, stringId);

        if (parameter == nullptr)
            return false;

        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        return true;
    }
}
