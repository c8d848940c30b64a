#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reads the plug-in's state blob (JUCE's binary value-tree form) with the same result as
// juce::ValueTree::readFromData, but bounded: counts the remaining bytes cannot hold and
// absurd nesting can neither hang the reader nor make it reserve huge amounts of memory.
namespace StateBlob
{
    juce::ValueTree read (const void* data, size_t numBytes);
}
