#pragma once

#include <atomic>

#include "plugin/vst3/Vst3Sdk.h"

namespace vorlund
{

/** The VST3 module's factory: a new one for every GetPluginFactory call. It announces the
    compatibility class, the audio component and the edit controller, creates the compatibility
    class itself and hands the other two to JUCE's own VST3 factory. */
class PluginFactory final : public Steinberg::IPluginFactory3
{
public:
    PluginFactory();

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString classId, Steinberg::FIDString interfaceId, void** object) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    ~PluginFactory();

    std::atomic<Steinberg::uint32> referenceCount { 1 };
    Steinberg::IPluginFactory3* juceFactory = nullptr;
};

} // namespace vorlund
