#include "plugin/vst3/PluginCompatibility.h"

#include <string>

#include "plugin/vst3/ClassIds.h"

namespace vorlund
{

DEF_CLASS_IID (IPluginCompatibility)

const char* PluginCompatibility::json()
{
    static const std::string text = []
    {
        // The SDK's own string form of the ID, so hosts match it against the class list
        // exactly as they read it from the factory.
        char componentId[33] {};
        Steinberg::FUID (classIds::audioComponent).toString (componentId);

        // Hosts reject an entry without any "Old" ID, so the component lists itself:
        // this version replaces no other plug-in.
        return std::string ("[\n")
             + "  {\n"
             + "    \"New\": \"" + componentId + "\",\n"
             + "    \"Old\": [\n"
             + "      \"" + componentId + "\"\n"
             + "    ]\n"
             + "  }\n"
             + "]\n";
    }();

    return text.c_str();
}

Steinberg::tresult PLUGIN_API PluginCompatibility::getCompatibilityJSON (Steinberg::IBStream* stream)
{
    if (stream == nullptr)
        return Steinberg::kInvalidArgument;

    const std::string text (json());
    const auto size = static_cast<Steinberg::int32> (text.size());
    Steinberg::int32 written = 0;

    // A short write leaves the host with a truncated list; it must not pass for success.
    if (stream->write (const_cast<char*> (text.data()), size, &written) != Steinberg::kResultOk || written != size)
        return Steinberg::kResultFalse;

    return Steinberg::kResultTrue;
}

Steinberg::tresult PLUGIN_API PluginCompatibility::queryInterface (const Steinberg::TUID queriedIid, void** object)
{
    if (object == nullptr)
        return Steinberg::kInvalidArgument;

    if (Steinberg::FUnknownPrivate::iidEqual (queriedIid, IPluginCompatibility::iid)
        || Steinberg::FUnknownPrivate::iidEqual (queriedIid, Steinberg::FUnknown::iid))
    {
        addRef();
        *object = static_cast<IPluginCompatibility*> (this);
        return Steinberg::kResultOk;
    }

    *object = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API PluginCompatibility::addRef()
{
    return ++referenceCount;
}

Steinberg::uint32 PLUGIN_API PluginCompatibility::release()
{
    const auto remaining = --referenceCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

} // namespace vorlund
