#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

// Reads the plug-in's state blob (JUCE's binary value-tree form) with the same result as
// juce::ValueTree::readFromData, but bounded: presets are files that users pass around, and
// JUCE's reader trusts the counts inside them. Here no count can make the parse hang or reserve
// more memory than the blob can back, and absurd nesting cannot exhaust the stack.
namespace StateBlob
{
    // Nodes and arrays may nest this deep (the root node is level 1); a blob that goes deeper is
    // refused as a whole. Real states are two levels deep.
    constexpr int maximumNestingDepth = 64;

    // Once the data has run out, JUCE still fills every array up to its declared length with void
    // entries. These fillers may number one per byte of the blob plus this many; a blob that asks
    // for more is refused as a whole.
    constexpr size_t extraMissingArrayEntries = 256;

    // Returns an invalid tree when the data does not start with a type name, or is refused above.
    juce::ValueTree read (const void* data, size_t numBytes);
}
