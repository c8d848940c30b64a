#pragma once

#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "plugin/aax/AaxInterfaces.h"

namespace vorlund::aax
{

/** A stem format and the JUCE channel set it stands for. */
struct StemFormatEntry
{
    StemFormat format;
    juce::AudioChannelSet channels;
};

/** The 18 stem formats an effect may be described with (mono, stereo, the surround formats up to
    7.1.2 and ambisonics up to third order), in JUCE's AAX order. */
const std::vector<StemFormatEntry>& stemFormats();

/** The channel set of a stem format: disabled for stemFormatNone, nothing for unknown values. */
std::optional<juce::AudioChannelSet> channelSetFor (StemFormat format);

/** Without a host report of its formats, the ones up to 7.1 count as supported, as JUCE assumes. */
bool hostAssumedToSupport (StemFormat format);

} // namespace vorlund::aax
