#include "tools/host/HostedPlugin.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstring>

namespace
{
    // JUCE's base64 text is the byte count, a dot, then six bits to a character. A text without a
    // dot is one JUCE refuses without allocating anything.
    bool base64CountFitsItsText (const juce::String& text)
    {
        const auto dot = text.indexOfChar ('.');

        if (dot < 0)
            return true;

        const auto count = text.substring (0, dot);
        constexpr int longestCount = 15;  // digits; far more than any text here can back

        if (count.isEmpty() || count.length() > longestCount || ! count.containsOnly ("0123456789"))
            return false;

        const auto charactersAfterDot = static_cast<juce::int64> (text.length() - dot - 1);
        return count.getLargeIntValue() <= charactersAfterDot * 6 / 8;
    }
}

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

    int latencyThePluginReports (juce::AudioPluginInstance& plugin)
    {
        struct FindComponent : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

            Steinberg::Vst::IComponent* component = nullptr;
        };

        FindComponent visitor;
        plugin.getExtensions (visitor);

        if (visitor.component == nullptr)
            return -1;

        Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (visitor.component);
        return processor != nullptr ? static_cast<int> (processor->getLatencySamples()) : -1;
    }

    bool waitUntilLatencyIsLearnt (juce::AudioPluginInstance& plugin, int timeoutMilliseconds)
    {
        // How long the restart request takes depends on how busy the machine is, not on the plug-in.
        constexpr int pumpMilliseconds = 5;
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);

        for (;;)
        {
            const int reported = latencyThePluginReports (plugin);

            if (reported >= 0 && plugin.getLatencySamples() == reported)
                return true;

            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (pumpMilliseconds);
        }
    }

    bool isSavedState (const juce::MemoryBlock& data, juce::String& reason)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));

        if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
        {
            reason = data.isEmpty() ? "the file is empty" : "not a state saved by --save-state";
            return false;
        }

        // JUCE's hosting decodes each part with MemoryBlock::fromBase64Encoding, which sizes its
        // block from the count before the dot without asking whether the text holds that much: a
        // count of -100 asks for nearly all of memory. Nothing is decoded before the counts are checked.
        for (const auto* part : { "IComponent", "IEditController" })
        {
            if (const auto* element = xml->getChildByName (part))
            {
                if (! base64CountFitsItsText (element->getAllSubText()))
                {
                    reason = juce::String ("the state's ") + part + " data claims more bytes than its text holds";
                    return false;
                }
            }
        }

        const auto* component = xml->getChildByName ("IComponent");
        juce::MemoryBlock componentState;

        if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        {
            reason = "the state holds nothing for the plug-in itself";
            return false;
        }

        // The plug-in saves its value tree in JUCE's binary form, which opens with the tree's type
        // and its terminating zero. Only the opening is looked at: a full parse is the plug-in's
        // job, and its reader is the one made safe against forged counts.
        const auto typeBytes = std::strlen (stateTreeType) + 1;

        if (componentState.getSize() <= typeBytes
            || std::memcmp (componentState.getData(), stateTreeType, typeBytes) != 0)
        {
            reason = juce::String ("the state is not one of this plug-in's (it does not start with a \"")
                   + stateTreeType + "\" tree)";
            return false;
        }

        return true;
    }
}
