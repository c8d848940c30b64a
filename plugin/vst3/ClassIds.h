#pragma once

#include "plugin/vst3/Vst3Sdk.h"

namespace vorlund::classIds
{

// JUCE's VST3 client builds every class ID from two words of its own followed by the
// manufacturer and plug-in codes. The factory front must name exactly the classes that
// JUCE's factory creates, so it spells them the same way.
inline constexpr Steinberg::uint32 juceWord             = 0xABCDEF01;
inline constexpr Steinberg::uint32 compatibilityWord    = 0xC0DEF00D;
inline constexpr Steinberg::uint32 audioComponentWord   = 0x9182FAEB;
inline constexpr Steinberg::uint32 editControllerWord   = 0x1234ABCD;

inline constexpr Steinberg::TUID compatibility  = INLINE_UID (juceWord, compatibilityWord,  JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
inline constexpr Steinberg::TUID audioComponent = INLINE_UID (juceWord, audioComponentWord, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
inline constexpr Steinberg::TUID editController = INLINE_UID (juceWord, editControllerWord, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

} // namespace vorlund::classIds
