#pragma once

#include <juce_core/juce_core.h>

// JUCE's VST3 client ends the state it gives a host with a trailer of its own: eight zero bytes,
// a value tree, the tree's size as a 64-bit little-endian number and the 15 bytes
// "JUCEPrivateData". On the way back it trusts that size and reads the tree with JUCE's unbounded
// reader, so a forged trailer in a shared session or preset could crash or hang the module. Every
// state passes through here before JUCE's client looks at it.
namespace StateTrailerGuard
{
    // The state in the form JUCE's client expects, safe for it to read: the plug-in's own blob
    // followed by a trailer whose size fits and whose tree has been read by the plug-in's bounded
    // reader and written out again. A trailer that fails either check is replaced by an empty one,
    // so the blob in front of it is still restored; a state without a trailer gets an empty one,
    // so JUCE passes it to the plug-in whole, as before.
    juce::MemoryBlock checked (const void* data, int numBytes);

    inline constexpr const char* magic = "JUCEPrivateData";
    inline constexpr size_t magicSize = 15;
    inline constexpr size_t sizeFieldSize = sizeof (juce::uint64);
}
