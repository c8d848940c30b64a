#include "core/StateBlob.h"

namespace
{
    // The type markers of juce::var's stream form.
    enum : char
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8
    };

    // Follows juce::ValueTree::readFromStream and juce::var::readFromStream step by step, reading
    // through the same stream primitives (the counts through a copy of JUCE's) so that strings,
    // numbers and the behaviour at the end of the data come out exactly as JUCE's. It departs from
    // them only where a count or the nesting would otherwise decide how long the parse runs or how
    // much it reserves, and where JUCE's arithmetic on a count would overflow.
    class BoundedReader
    {
    public:
        BoundedReader (const void* data, size_t numBytes)
            : input (data, numBytes, false),
              missingEntriesLeft (numBytes + StateBlob::extraMissingArrayEntries)
        {
        }

        juce::ValueTree readTree()
        {
            auto tree = readNode (1);
            return refused ? juce::ValueTree() : tree;
        }

    private:
        // juce::InputStream::readCompressedInt, byte for byte, with one departure: JUCE negates the
        // magnitude as an int, which is undefined for 0x80000000 with the sign bit. Negating it
        // unsigned gives JUCE's value for every other input and INT_MIN for that one, the very
        // bytes JUCE writes for INT_MIN, so it reads as the negative count that every caller
        // already handles as JUCE does. No valid state holds it: JUCE never writes a negative count.
        int readCount()
        {
            constexpr juce::uint8 signBit = 0x80;
            constexpr int largestSize = 4;

            const auto sizeByte = static_cast<juce::uint8> (input.readByte());
            const int size = sizeByte & ~signBit;

            // Like JUCE: zero for a size it never writes, read no further, and zero for a
            // magnitude cut off by the end, whose bytes are used up all the same.
            if (size > largestSize)
                return 0;

            char bytes[largestSize] = {};

            if (input.read (bytes, size) != size)
                return 0;

            const auto magnitude = juce::ByteOrder::littleEndianInt (bytes);
            return static_cast<int> ((sizeByte & signBit) != 0 ? 0u - magnitude : magnitude);
        }

        // juce::InputStream::readString, but with one buffer for the whole parse rather than a new
        // one per name: same bytes, so the same string, including a name cut off by the end.
        juce::String readString()
        {
            scratch.reset();

            for (;;)
            {
                const auto c = input.readByte();
                scratch.writeByte (c);

                if (c == 0)
                    return scratch.toUTF8();
            }
        }

        juce::ValueTree readNode (int level)
        {
            const auto type = readString();

            if (type.isEmpty())
                return {};

            if (level > StateBlob::maximumNestingDepth)
            {
                refused = true;
                return {};
            }

            juce::ValueTree node (type);
            const auto numProperties = readCount();

            if (numProperties < 0)
                return node;

            // Once the data has run out, every further entry would read as an empty name, which
            // JUCE skips: stopping there gives the same node without looping over a forged count.
            for (int i = 0; i < numProperties && ! input.isExhausted(); ++i)
            {
                const auto name = readString();

                if (name.isEmpty())
                    continue;

                auto value = readValue (level + 1);

                if (refused)
                    return {};

                node.setProperty (name, value, nullptr);
            }

            // JUCE reserves room for the declared number of children up front; that only changes
            // capacity, so it is left out. Every child read consumes at least one byte, and at the
            // end of the data the next child is invalid and ends the list.
            const auto numChildren = readCount();

            for (int i = 0; i < numChildren; ++i)
            {
                auto child = readNode (level + 1);

                if (refused)
                    return {};

                if (! child.isValid())
                    return node;

                node.appendChild (child, nullptr);
            }

            return node;
        }

        juce::var readValue (int level)
        {
            const auto numBytes = readCount();

            if (numBytes <= 0)
                return {};

            switch (input.readByte())
            {
                case markerInt:         return juce::var (input.readInt());
                case markerInt64:       return juce::var (input.readInt64());
                case markerBoolTrue:    return juce::var (true);
                case markerBoolFalse:   return juce::var (false);
                case markerDouble:      return juce::var (input.readDouble());

                case markerString:
                {
                    // The copy stops where the data ends, whatever the declared length.
                    scratch.reset();
                    scratch.writeFromInputStream (input, numBytes - 1);
                    return juce::var (scratch.toUTF8());
                }

                case markerBinary:
                {
                    // JUCE allocates the declared size and then shrinks to what was there.
                    const auto size = juce::jmin (static_cast<juce::int64> (numBytes) - 1, input.getNumBytesRemaining());
                    juce::MemoryBlock block (static_cast<size_t> (size));

                    if (size > 0)
                        input.read (block.getData(), static_cast<int> (size));

                    return juce::var (std::move (block));
                }

                case markerArray:
                    return readArray (level);

                default:
                    input.skipNextBytes (numBytes - 1);
                    return {};
            }
        }

        juce::var readArray (int level)
        {
            if (level > StateBlob::maximumNestingDepth)
            {
                refused = true;
                return {};
            }

            juce::Array<juce::var> elements;

            // A negative count gives an empty array, as in JUCE; counting it down as JUCE does
            // would overflow from INT_MIN.
            for (auto left = readCount(); left > 0; --left)
            {
                if (input.isExhausted())
                {
                    // Past the end, JUCE reads each remaining entry as void.
                    const auto missing = static_cast<size_t> (left);

                    if (missing > missingEntriesLeft)
                    {
                        refused = true;
                        return {};
                    }

                    missingEntriesLeft -= missing;
                    elements.insertMultiple (-1, juce::var(), static_cast<int> (missing));
                    break;
                }

                elements.add (readValue (level + 1));

                if (refused)
                    return {};
            }

            return juce::var (std::move (elements));
        }

        juce::MemoryInputStream input;
        juce::MemoryOutputStream scratch;
        size_t missingEntriesLeft;
        bool refused = false;
    };
}

namespace StateBlob
{
    juce::ValueTree read (const void* data, size_t numBytes)
    {
        if (data == nullptr)
            numBytes = 0;

        return BoundedReader (numBytes > 0 ? data : "", numBytes).readTree();
    }
}
