/*
 * Defines the module's fixed list of stem formats, pairing each encoded format number with a JUCE
 * channel set, and answers lookups and the host-support test from that list.
 */
#include "plugin/aax/AaxStemFormats.h"

namespace vorlund::aax
{
namespace
{
    // Position of the last format (7.1) that hosts are assumed to support unasked.
    constexpr StemFormat lastFormatSupportedUnasked = 12;
    constexpr int positionShift = 16;
}

const std::vector<StemFormatEntry>& stemFormats()
{
    // Built once on first use, with list position in the upper 16 bits: stereo at position 1 with
    // 2 channels gives 0x00010002, third-order ambisonics at 17 with 16 channels gives 0x00110010.
    static const std::vector<StemFormatEntry> entries = []
    {
        using Set = juce::AudioChannelSet;

        const Set sets[] { Set::mono(),            Set::stereo(),           Set::createLCR(),
                           Set::createLCRS(),      Set::quadraphonic(),     Set::create5point0(),
                           Set::create5point1(),   Set::create6point0(),    Set::create6point1(),
                           Set::create7point0SDDS(), Set::create7point1SDDS(), Set::create7point0(),
                           Set::create7point1(),   Set::create7point0point2(), Set::create7point1point2(),
                           Set::ambisonic (1),     Set::ambisonic (2),      Set::ambisonic (3) };

        std::vector<StemFormatEntry> list;
        StemFormat position = 0;

        for (const auto& set : sets)
            list.push_back ({ (position++ << positionShift) | static_cast<StemFormat> (set.size()), set });

        return list;
    }();

    return entries;
}

std::optional<juce::AudioChannelSet> channelSetFor (StemFormat format)
{
    // None maps to a disabled set, which is how a side without a bus is described; a number not in
    // the list gives nothing.
    if (format == stemFormatNone)
        return juce::AudioChannelSet::disabled();

    for (const auto& entry : stemFormats())
        if (entry.format == format)
            return entry.channels;

    return std::nullopt;
}

bool hostAssumedToSupport (StemFormat format)
{
    // Only the position is compared, not the channel count; 7.0.2 at position 13, encoded
    // 0x000D0009, answers false.
    return format == stemFormatNone || (format >> positionShift) <= lastFormatSupportedUnasked;
}

} // namespace vorlund::aax
