#include "plugin/vst3/StateTrailerGuard.h"

#include <cstring>
#include <limits>

#include "core/StateBlob.h"

namespace StateTrailerGuard
{
namespace
{
    // The zero bytes that JUCE puts between the blob and the tree.
    constexpr size_t separatorSize = sizeof (juce::uint64);
    constexpr size_t trailerOverhead = separatorSize + sizeFieldSize + magicSize;

    juce::MemoryBlock withTrailer (const char* blob, size_t blobSize, const juce::MemoryBlock& tree)
    {
        // JUCE's client hands the state on with an int size. Only a state near 2 GB comes close;
        // the tree goes first then, and the blob's reader stops at the blob's own end anyway.
        const auto limit = static_cast<size_t> (std::numeric_limits<int>::max()) - trailerOverhead;
        const auto treeSize = tree.getSize() <= limit ? tree.getSize() : 0;
        const auto keptBlobSize = juce::jmin (blobSize, limit - treeSize);

        juce::MemoryOutputStream out (keptBlobSize + trailerOverhead + treeSize);
        out.write (blob, keptBlobSize);
        out.writeInt64 (0);
        out.write (tree.getData(), treeSize);
        out.writeInt64 (static_cast<juce::int64> (treeSize));
        out.write (magic, magicSize);
        return out.getMemoryBlock();
    }

    // The trailer's tree, read with the bounded reader and written back in JUCE's own form, so
    // that JUCE's reader meets only counts that match what is there; nothing when it is refused.
    juce::MemoryBlock rewrittenTree (const char* data, size_t numBytes)
    {
        const auto tree = StateBlob::read (data, numBytes);

        if (! tree.isValid())
            return {};

        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }
}

juce::MemoryBlock checked (const void* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto size = static_cast<size_t> (numBytes);

    if (size < sizeFieldSize + magicSize || std::memcmp (bytes + size - magicSize, magic, magicSize) != 0)
        return withTrailer (bytes, size, {});

    juce::uint64 treeSize = 0;
    std::memcpy (&treeSize, bytes + size - magicSize - sizeFieldSize, sizeof (treeSize));
    treeSize = juce::ByteOrder::swapIfBigEndian (treeSize);

    // A size that leaves no room for the separator in front of the tree says nothing reliable
    // about where the blob ends; the blob's own reader stops at its end, so everything before
    // the size field is passed on as the blob.
    if (size < trailerOverhead || treeSize > size - trailerOverhead)
        return withTrailer (bytes, size - sizeFieldSize - magicSize, {});

    const auto blobSize = size - trailerOverhead - static_cast<size_t> (treeSize);
    const auto* tree = bytes + blobSize + separatorSize;
    return withTrailer (bytes, blobSize, treeSize > 0 ? rewrittenTree (tree, static_cast<size_t> (treeSize)) : juce::MemoryBlock());
}
}
