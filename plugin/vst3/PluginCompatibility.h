#pragma once

#include <atomic>

#include "plugin/vst3/Vst3Sdk.h"

namespace vorlund
{

/** The VST3 plug-in-compatibility interface. The VST3 SDK that ships with JUCE 7.0.5 predates it,
    so it is declared here from its published identifier and its single method. */
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    /** Writes the compatibility list as UTF-8 JSON5 into the stream. */
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)

/** Factory category under which hosts look for the compatibility class. */
inline constexpr const char* pluginCompatibilityClassCategory = "Plugin Compatibility Class";

//==============================================================================
/** The module's compatibility class: it tells hosts which older class IDs the audio component
    replaces. It claims no older plug-in, so its one entry maps the component onto itself. */
class PluginCompatibility final : public IPluginCompatibility
{
public:
    PluginCompatibility() = default;

    Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    /** The JSON5 text that getCompatibilityJSON writes. */
    static const char* json();

private:
    ~PluginCompatibility() = default;

    std::atomic<Steinberg::uint32> referenceCount { 1 };
};

} // namespace vorlund
