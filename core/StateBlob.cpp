#include "core/StateBlob.h"

namespace StateBlob
{
    juce::ValueTree read (const void* data, size_t numBytes)
    {
        return juce::ValueTree::readFromData (data, numBytes);
    }
}
