/*
 * Checks StateBlob::read against JUCE's own ValueTree::readFromStream on seeded random trees,
 * every truncation of them, random mutations, hand-built malformed blobs, forged counts and random
 * bytes. It also checks that the reader refuses trees past maximumNestingDepth or
 * extraMissingArrayEntries, and that its allocations stay in proportion to the blob's size. Blob
 * assembles stream bytes in call order. GuardedStream lets JUCE read only counts it handles
 * cheaply and throws BeyondJuce otherwise. readsLikeJuce compares the two readers by writing both
 * trees back to bytes, and records in a Tally how each blob ended. AllocationCounter measures the
 * reader's heap use against allocationLimitFor. namesPooledUpFront is built before any test runs.
 */
#include <gtest/gtest.h>

#include "core/StateBlob.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

// The bounded reader must give exactly JUCE's tree for every blob that JUCE's own reader gets
// through cheaply, and stay quick and small on the blobs that JUCE's reader does not survive.
namespace
{
    //==============================================================================
    // Building blobs byte by byte, in the value-tree stream form.
    class Blob
    {
    public:
        // Writes the text followed by its terminating zero, as the stream form stores names and
        // strings. Each method opens a fresh appending stream, so chained calls lay down their
        // bytes in the order they are called.
        Blob& name (const char* text)
        {
            append().write (text, std::strlen (text) + 1);
            return *this;
        }

        // Leaves out the terminating zero, so a reader searching for it runs into the end of the
        // data; the tests use this to cut a name or string off.
        Blob& unterminated (const char* text)
        {
            append().write (text, std::strlen (text));
            return *this;
        }

        // Uses JUCE's compressed form: a size byte, then the magnitude, least significant byte
        // first. For example 5 becomes 0x01 0x05, and -1 becomes 0x81 0x01.
        Blob& count (int value)
        {
            append().writeCompressedInt (value);
            return *this;
        }

        // Each value is narrowed to a char, so values such as 0xf0 or 0xff keep only their low
        // eight bits.
        Blob& bytes (std::initializer_list<int> values)
        {
            for (auto v : values)
                append().writeByte (static_cast<char> (v));

            return *this;
        }

        // Always four bytes, unlike count, which is how an int value's payload follows its marker.
        Blob& integer (int value)
        {
            append().writeInt (value);
            return *this;
        }

        const juce::MemoryBlock& block() const { return data; }

    private:
        // Passing true makes the stream write after the bytes already in data rather than over
        // them. The stream is a temporary that serves a single write.
        juce::MemoryOutputStream append() { return juce::MemoryOutputStream (data, true); }

        juce::MemoryBlock data;
    };

    // Marker bytes that start each value's payload. Only the markers these tests write are named.
    constexpr int markerInt = 1, markerBoolTrue = 2, markerString = 5, markerArray = 7, markerBinary = 8,
                  markerUndefined = 9;

    // Uses JUCE's writer, so comparing two results compares type names, property order, value
    // types and child order byte for byte.
    juce::MemoryBlock serialise (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    // Used in failure messages, so that a failing blob can be rebuilt by hand.
    juce::String hexOf (const juce::MemoryBlock& block)
    {
        return juce::String::toHexString (block.getData(), static_cast<int> (block.getSize()));
    }

    juce::ValueTree readOurs (const juce::MemoryBlock& blob)
    {
        return StateBlob::read (blob.getData(), blob.getSize());
    }

    //==============================================================================
    // JUCE's own reader, stopped before any count large enough to make it loop or reserve for long,
    // and before any count it has no defined reading of: it negates the magnitude it read, which
    // overflows for 0x80000000 with the sign bit, and its array reader counts down past INT_MIN.
    constexpr int largestCountJuceTakesQuickly = 4096;

    // Thrown from inside JUCE's reader to unwind out of it part-way; readWithJuce catches it.
    struct BeyondJuce {};

    // Every compressed int JUCE's reader takes passes through this override. It checks the raw
    // bytes before reading and the value after.
    class GuardedStream final : public juce::MemoryInputStream
    {
    public:
        // false keeps a reference to blob's bytes instead of a copy, so blob must outlive the
        // stream, as it does in readWithJuce.
        explicit GuardedStream (const juce::MemoryBlock& blob) : juce::MemoryInputStream (blob, false) {}

        int readCompressedInt() override
        {
            // This one encoding is caught by its bytes before reading, because reading it is what
            // overflows.
            static constexpr unsigned char mostNegativeWithSignBit[] = { 0x84, 0, 0, 0, 0x80 };
            const auto at = static_cast<size_t> (getPosition());

            // The bytes are compared only when at least five remain, so memcmp stays inside the
            // data. A shorter tail is left to JUCE's own read.
            if (getDataSize() - at >= sizeof (mostNegativeWithSignBit)
                && std::memcmp (static_cast<const char*> (getData()) + at, mostNegativeWithSignBit,
                                sizeof (mostNegativeWithSignBit)) == 0)
                throw BeyondJuce {};

            const auto value = juce::MemoryInputStream::readCompressedInt();

            // Applies to every compressed int JUCE reads: property and child counts, value sizes
            // and array counts. A value size of 100 passes, and INT_MAX throws. INT_MIN can still
            // arrive here from 0x04 0 0 0 0x80, which has no sign bit. Other negative values, such
            // as -5, are returned as read.
            if (value > largestCountJuceTakesQuickly || value == std::numeric_limits<int>::min())
                throw BeyondJuce {};

            return value;
        }
    };

    // Returns nullopt only when the guard stopped JUCE. Otherwise it returns whatever JUCE built,
    // which may be an invalid tree.
    std::optional<juce::ValueTree> readWithJuce (const juce::MemoryBlock& blob)
    {
        GuardedStream stream (blob);

        try
        {
            return juce::ValueTree::readFromStream (stream);
        }
        catch (const BeyondJuce&)
        {
            return std::nullopt;
        }
    }

    // An array at level L counts as L. A value that is not an array adds 0, so it never raises the
    // maximum. Example: the root (level 1) holds [[1]], the outer array is at 2, the inner at 3,
    // and the 1 at level 4 adds nothing, so the result is 3.
    int nestingOf (const juce::var& value, int level)
    {
        int deepest = 0;

        if (const auto* elements = value.getArray())
        {
            deepest = level;

            for (const auto& element : *elements)
                deepest = std::max (deepest, nestingOf (element, level + 1));
        }

        return deepest;
    }

    // The tree counts as its own level, and each property value and each child counts one level
    // deeper. A root with one child and no properties gives 2.
    int nestingOf (const juce::ValueTree& tree, int level = 1)
    {
        int deepest = level;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            deepest = std::max (deepest, nestingOf (tree[tree.getPropertyName (i)], level + 1));

        for (const auto& child : tree)
            deepest = std::max (deepest, nestingOf (child, level + 1));

        return deepest;
    }

    // Counts only void elements inside arrays, at any depth. A property whose own value is void
    // counts 0, because it is not an array element.
    size_t voidEntriesIn (const juce::var& value)
    {
        size_t total = 0;

        if (const auto* elements = value.getArray())
            for (const auto& element : *elements)
                total += element.isVoid() ? 1 : voidEntriesIn (element);

        return total;
    }

    // Sums over every property value and every child, at all depths.
    size_t voidEntriesIn (const juce::ValueTree& tree)
    {
        size_t total = 0;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            total += voidEntriesIn (tree[tree.getPropertyName (i)]);

        for (const auto& child : tree)
            total += voidEntriesIn (child);

        return total;
    }

    // Records how each readsLikeJuce call ended, so that tests can require that real comparisons
    // happened rather than skips.
    struct Tally
    {
        // compared: both trees were checked. refusedBeyondLimits: JUCE's tree exceeded a limit and
        // ours was invalid. beyondJuce: the guard stopped JUCE, so there was nothing to compare.
        int compared = 0, refusedBeyondLimits = 0, beyondJuce = 0;
    };

    // Same validity and the same bytes when written back: this covers type names, property order,
    // value types (int against int64 against double, binary against string) and child order.
    testing::AssertionResult readsLikeJuce (const juce::MemoryBlock& blob, Tally& tally)
    {
        const auto ours = readOurs (blob);
        const auto theirs = readWithJuce (blob);

        // With no JUCE tree there is nothing to match, so the blob passes. The memory tests check
        // separately that our reader finishes within bounds.
        if (! theirs.has_value())
        {
            ++tally.beyondJuce;
            return testing::AssertionSuccess();
        }

        // Filler entries are a subset of the void entries, so within this the fillers are too.
        const bool withinLimits = ! theirs->isValid()
                                  || (nestingOf (*theirs) <= StateBlob::maximumNestingDepth
                                      && voidEntriesIn (*theirs) <= StateBlob::extraMissingArrayEntries);

        // When JUCE's tree exceeds a limit and ours is invalid, that counts as agreement. If ours
        // is still valid, it falls through and must match JUCE's tree exactly.
        if (! withinLimits && ! ours.isValid())
        {
            ++tally.refusedBeyondLimits;
            return testing::AssertionSuccess();
        }

        ++tally.compared;

        // Validity is checked first, so the message says which reader rejected the blob.
        if (ours.isValid() != theirs->isValid())
            return testing::AssertionFailure() << "validity differs (ours " << ours.isValid() << ") for blob "
                                               << hexOf (blob);

        // Written-back bytes are compared rather than trees, to catch the differences in order and
        // value type listed in the comment above.
        if (serialise (ours) != serialise (*theirs))
            return testing::AssertionFailure() << "trees differ for blob " << hexOf (blob) << "\n ours:   "
                                               << hexOf (serialise (ours)) << "\n theirs: " << hexOf (serialise (*theirs));

        return testing::AssertionSuccess();
    }

    // Building a tree costs JUCE a few dozen bytes per byte of data (a node of four bytes costs about
    // 140), and JUCE's global name pool grows now and then; what must never happen is memory that
    // follows a count rather than the data.
    size_t allocationLimitFor (size_t blobSize)
    {
        // A fixed 1 MiB plus 128 bytes per blob byte. A 600-byte blob may allocate 1,048,576 +
        // 76,800 = 1,125,376 bytes. A reservation driven by a count near INT_MAX would exceed this
        // by far.
        return 1024 * 1024 + 128 * blobSize;
    }

    //==============================================================================
    // Random trees with every kind of value the stream form carries.
    class TreeGenerator
    {
    public:
        // Each seed always yields the same tree, so a failure message that prints the seed is
        // enough to reproduce it.
        explicit TreeGenerator (unsigned seed) : rng (seed) {}

        // Nodes exist at depths 0 to 4, so a tree has at most five levels of nodes. The root gets
        // up to four children, and deeper nodes up to two. Type and property names come from the
        // fixed lists, and all of them are in namesPooledUpFront.
        juce::ValueTree tree (int depth = 0)
        {
            static const char* const types[] = { "VorlundV3", "PARAM", "Node", "\xc3\x84rger", "\xe6\x97\xa5\xe6\x9c\xac", "x" };
            static const char* const names[] = { "id", "value", "a", "Current_Selected_Preset", "\xcf\x80", "longer_property_name" };

            juce::ValueTree node (types[pick (0, 5)]);

            // Repeated names replace the earlier value, so a node can end up with fewer properties
            // than were picked.
            for (int i = pick (0, 4); --i >= 0;)
                node.setProperty (names[pick (0, 5)], value (0), nullptr);

            if (depth < 4)
                for (int i = pick (0, depth == 0 ? 4 : 2); --i >= 0;)
                    node.appendChild (tree (depth + 1), nullptr);

            return node;
        }

        // Exposes the engine so that the mutation test carries on the same sequence after building
        // the tree, which keeps each seed's mutations reproducible.
        std::mt19937& random() { return rng; }

        // Both bounds are inclusive.
        int pick (int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); }

    private:
        // Picks one of eight kinds. At arrayDepth 3 the upper bound drops to 6, which excludes the
        // array case, so arrays nest at most three deep: at depths 0, 1 and 2.
        juce::var value (int arrayDepth)
        {
            switch (pick (0, arrayDepth < 3 ? 7 : 6))
            {
                case 0: return {};
                // The unsigned draw is cast to int, so negative values appear as well.
                case 1: return static_cast<int> (rng());
                // Two 32-bit draws joined into 64 bits, so the value needs the int64 form.
                case 2: return static_cast<juce::int64> ((static_cast<juce::uint64> (rng()) << 32) | rng());
                case 3: return pick (0, 1) == 1;
                case 4:
                {
                    // Signed zero, extremes and the smallest subnormal check that doubles come
                    // back bit for bit.
                    static const double specials[] = { 0.0, -0.0, 1.5, -1.0e300, 4.9e-324,
                                                       std::numeric_limits<double>::max(), -100.0 };
                    if (pick (0, 1) == 0)
                        return specials[pick (0, 6)];

                    return std::uniform_real_distribution<double> (-1.0e6, 1.0e6) (rng);
                }
                case 5:
                {
                    // Mixes ASCII letters, a digit and a space with code points that UTF-8 writes
                    // in several bytes.
                    static const juce::juce_wchar alphabet[] = { 'a', 'Z', '0', ' ', 0xe4, 0x3c0, 0x65e5, 0x1f3b5 };
                    juce::String text;

                    for (int i = pick (0, 12); --i >= 0;)
                        text += juce::String::charToString (alphabet[pick (0, 7)]);

                    return text;
                }
                case 6:
                {
                    // Between 0 and 12 bytes, so empty binary values also occur.
                    juce::MemoryBlock data (static_cast<size_t> (pick (0, 12)));

                    for (size_t i = 0; i < data.getSize(); ++i)
                        data[i] = static_cast<char> (pick (0, 255));

                    return data;
                }
                default:
                {
                    // Arrays hold 0 to 5 elements, so empty arrays also occur.
                    juce::Array<juce::var> elements;

                    for (int i = pick (0, 5); --i >= 0;)
                        elements.add (value (arrayDepth + 1));

                    return elements;
                }
            }
        }

        std::mt19937 rng;
    };

    // Each test that uses generated trees runs over seeds 1 to this number.
    constexpr unsigned numGeneratedTrees = 150;

    // JUCE's name pool matches names by their decoded characters, and a malformed byte such as 0x80
    // decodes as the end of the name: a name like "x\x80" read from random data before "x" was ever
    // used would stand in for "x" from then on, and "x" would be written without its terminating
    // zero. The names these tests build trees with are therefore pooled before any test runs.
    const juce::Identifier namesPooledUpFront[] = {
        "VorlundV3", "PARAM", "Node", "\xc3\x84rger", "\xe6\x97\xa5\xe6\x9c\xac", "x", "id", "value", "a",
        "Current_Selected_Preset", "Preset_Has_Been_Modified", "\xcf\x80", "longer_property_name",
        "T", "p", "q", "A", "B", "C", "N", "R", "Abc",
    };
}

//==============================================================================
TEST (StateBlob, ReadsGeneratedTreesBackUnchanged)
{
    // Well-formed blobs must give an equivalent tree, write back to the identical bytes, and match
    // JUCE's reading.
    Tally tally;

    for (unsigned seed = 1; seed <= numGeneratedTrees; ++seed)
    {
        TreeGenerator generator (seed);
        const auto original = generator.tree();
        const auto blob = serialise (original);
        const auto read = readOurs (blob);

        ASSERT_TRUE (read.isEquivalentTo (original)) << "seed " << seed;
        ASSERT_EQ (serialise (read), blob) << "seed " << seed;
        ASSERT_TRUE (readsLikeJuce (blob, tally)) << "seed " << seed;
    }

    // Each generated tree must have reached a real comparison, with none skipped as beyond JUCE or
    // refused.
    EXPECT_EQ (tally.compared, static_cast<int> (numGeneratedTrees));
}

TEST (StateBlob, ReadsEveryTruncationLikeJuce)
{
    // Every prefix of each generated blob is tried, from zero bytes up to its full length.
    Tally tally;

    for (unsigned seed = 1; seed <= numGeneratedTrees; ++seed)
    {
        const auto blob = serialise (TreeGenerator (seed).tree());

        for (size_t length = 0; length <= blob.getSize(); ++length)
        {
            // Copies only the first length bytes; a length of 0 gives an empty block.
            juce::MemoryBlock truncated (blob.getData(), length);
            ASSERT_TRUE (readsLikeJuce (truncated, tally)) << "seed " << seed << ", length " << length;
        }
    }

    // The test demands that no prefix was skipped by the guard or refused for its limits.
    EXPECT_EQ (tally.beyondJuce, 0);
    EXPECT_EQ (tally.refusedBeyondLimits, 0);
}

TEST (StateBlob, ReadsMutatedBlobsLikeJuce)
{
    // Each seed gets 60 mutants of its blob, each with one to three edits drawn from the same
    // engine that built the tree.
    Tally tally;

    for (unsigned seed = 1; seed <= numGeneratedTrees; ++seed)
    {
        TreeGenerator generator (seed);
        const auto original = serialise (generator.tree());

        for (int mutation = 0; mutation < 60; ++mutation)
        {
            juce::MemoryBlock blob (original);
            auto& rng = generator.random();

            // The edit loop stops early if removals empty the blob.
            for (int edits = generator.pick (1, 3); --edits >= 0 && blob.getSize() > 0;)
            {
                const auto at = static_cast<size_t> (generator.pick (0, static_cast<int> (blob.getSize()) - 1));

                // Small values and compressed-int size bytes hit counts, markers and terminators.
                static const int interesting[] = { 0, 1, 2, 3, 4, 5, 7, 8, 9, 0x7f, 0x80, 0x81, 0x84, 0xff };
                // Half the time the byte comes from the interesting list, otherwise it is a
                // uniformly random byte.
                const auto value = static_cast<char> (generator.pick (0, 1) == 0 ? interesting[generator.pick (0, 13)]
                                                                                 : static_cast<int> (rng() & 0xff));

                // The edit overwrites the byte, inserts one before it, or removes it, so later
                // offsets can shift.
                switch (generator.pick (0, 2))
                {
                    case 0:  blob[at] = value; break;
                    case 1:  blob.insert (&value, 1, at); break;
                    default: blob.removeSection (at, 1); break;
                }
            }

            ASSERT_TRUE (readsLikeJuce (blob, tally)) << "seed " << seed << ", mutation " << mutation;
        }
    }

    // The comparison only means something if most mutants were within JUCE's comfortable range.
    EXPECT_GT (tally.compared, static_cast<int> (numGeneratedTrees) * 60 / 2);
}

TEST (StateBlob, ReadsMalformedBlobsLikeJuce)
{
    // valid is what our reader's validity must be; readsLikeJuce separately requires the tree to
    // match JUCE's.
    struct Case
    {
        const char* what;
        Blob blob;
        bool valid;
    };

    // Each case's text names the behaviour of JUCE's reader that the bytes pin down. Cases chain
    // Blob calls, so bytes appear in the order written.
    const Case cases[] = {
        { "empty", Blob(), false },
        { "zero first byte", Blob().name ("").name ("T").count (0).count (0), false },
        { "type cut off by the end", Blob().unterminated ("Abc"), true },
        { "type only", Blob().name ("T"), true },
        { "negative property count skips the children",
          Blob().name ("T").count (-1).count (1).name ("C").count (0).count (0), true },
        { "empty property name is skipped without a value",
          Blob().name ("T").count (2).name ("").name ("p").count (5).bytes ({ markerInt }).integer (7).count (0), true },
        { "unknown marker skipped by its size",
          Blob().name ("T").count (2).name ("p").count (4).bytes ({ markerUndefined, 1, 2, 3 })
                .name ("q").count (1).bytes ({ 3 }).count (0), true },
        { "zero and negative markers skipped",
          Blob().name ("T").count (2).name ("p").count (3).bytes ({ 0, 9, 9 })
                .name ("q").count (2).bytes ({ 0xf0, 9 }).count (0), true },
        { "negative value size reads no marker",
          Blob().name ("T").count (2).name ("p").count (-5).name ("q").count (1).bytes ({ markerBoolTrue }).count (0), true },
        { "compressed int longer than four bytes reads as zero",
          Blob().name ("T").count (1).name ("p").bytes ({ 0x05 }).name ("q").count (0), true },
        { "int ignores its declared size",
          Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerInt }).integer (-3).count (0), true },
        { "true ignores its declared size",
          Blob().name ("T").count (2).name ("p").count (9).bytes ({ markerBoolTrue }).name ("q").count (0).count (0), true },
        { "invalid child ends only its own parent's list",
          Blob().name ("R").count (0).count (2)
                .name ("A").count (0).count (2).name ("")
                .name ("B").count (0).count (0), true },
        { "child cut off by the end",
          Blob().name ("R").count (0).count (3).name ("A").count (0).count (0).unterminated ("B"), true },
        { "string longer than the data", Blob().name ("T").count (1).name ("p").count (100).bytes ({ markerString }).unterminated ("xyz"), true },
        { "binary longer than the data", Blob().name ("T").count (1).name ("p").count (100).bytes ({ markerBinary, 'x', 'y' }), true },
        { "empty binary", Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerBinary }).count (0), true },
        { "array longer than the data is filled with void",
          Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerArray }).count (5)
                .count (5).bytes ({ markerInt }).integer (1), true },
        { "nested arrays both cut off",
          Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerArray }).count (3)
                .count (1).bytes ({ markerArray }).count (4), true },
        { "negative array count", Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerArray }).count (-2).count (0), true },
        { "value cut off after the name", Blob().name ("T").count (3).name ("p"), true },
        { "repeated name keeps JUCE's replacement rule",
          Blob().name ("T").count (3).name ("p").count (5).bytes ({ markerInt }).integer (1)
                .name ("p").count (5).bytes ({ markerInt }).integer (1)
                .name ("p").count (2).bytes ({ markerString, 0 }).count (0), true },
        { "malformed UTF-8 in names and strings",
          Blob().name ("\xc3").count (1).name ("\xff\xfe").count (3).bytes ({ markerString, 0xe6, 0x97 }).count (0), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Tally tally;
        // Copies the block, because readOurs and readsLikeJuce each take the bytes on their own.
        const auto blob = c.blob.block();
        EXPECT_EQ (readOurs (blob).isValid(), c.valid);
        EXPECT_TRUE (readsLikeJuce (blob, tally));
        // Exactly one comparison per case, so none may be skipped by the guard or refused for its
        // limits.
        EXPECT_EQ (tally.compared, 1);
    }
}

//==============================================================================
TEST (StateBlob, CountsDecodeLikeJuceAtEveryKindOfCount)
{
    // Each kind of count, with the bytes before it and those a positive count would go on to read.
    struct Kind
    {
        const char* what;
        // before holds the bytes up to the count. after holds what a positive count would go on to
        // read.
        Blob before, after;
    };

    const Kind kinds[] = {
        { "property count", Blob().name ("T"), Blob().name ("p").count (5).bytes ({ markerInt }).integer (7).count (0) },
        { "child count", Blob().name ("T").count (0), Blob().name ("C").count (0).count (0) },
        { "binary size", Blob().name ("T").count (1).name ("p"), Blob().bytes ({ markerBinary, 'x', 'y', 'z' }).count (0) },
        { "array count", Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerArray }),
          Blob().count (1).bytes ({ markerBoolTrue }).count (0) },
    };

    // A size byte (the number of bytes that follow in its low seven bits, and a sign bit), then
    // the magnitude, least significant byte first. JUCE has no defined reading of the most
    // negative value; it must read as any other negative count does.
    struct Encoding
    {
        const char* what;
        std::initializer_list<int> bytes;
        bool endsTheData, readsAsNegative;
    };

    // endsTheData leaves out the after bytes, so the count is the last thing in the blob.
    // readsAsNegative marks the encodings the guard will not let JUCE read.
    const Encoding encodings[] = {
        { "one", { 0x01, 0x01 }, false, false },
        { "one in four bytes", { 0x04, 0x01, 0, 0, 0 }, false, false },
        { "sign bit and no magnitude bytes", { 0x80 }, false, false },
        { "minus one", { 0x81, 0x01 }, false, false },
        { "sign bit on a negative magnitude", { 0x84, 0xff, 0xff, 0xff, 0xff }, false, false },
        { "five bytes", { 0x05, 1, 2, 3, 4, 5 }, false, false },
        { "five bytes with the sign bit", { 0x85, 1, 2, 3, 4, 5 }, false, false },
        { "largest size byte", { 0xff, 1 }, false, false },
        { "cut off by the end", { 0x02, 0x01 }, true, false },
        { "cut off with the sign bit", { 0x84, 0, 0, 0 }, true, false },
        { "most negative", { 0x04, 0, 0, 0, 0x80 }, false, true },
        { "most negative with the sign bit", { 0x84, 0, 0, 0, 0x80 }, false, true },
    };

    // Joins kind.before, the count bytes and, unless endsTheData is set, kind.after into one new
    // block.
    const auto blobOf = [] (const Kind& kind, std::initializer_list<int> count, bool endsTheData)
    {
        // Copies the block so that the shared Kind is not changed by the appends below.
        auto blob = kind.before.block();
        Blob countBytes;
        countBytes.bytes (count);
        blob.append (countBytes.block().getData(), countBytes.block().getSize());

        if (! endsTheData)
            blob.append (kind.after.block().getData(), kind.after.block().getSize());

        return blob;
    };

    for (const auto& kind : kinds)
    {
        for (const auto& encoding : encodings)
        {
            SCOPED_TRACE (juce::String (kind.what) + ", " + encoding.what);
            const auto blob = blobOf (kind, encoding.bytes, encoding.endsTheData);

            if (encoding.readsAsNegative)
            {
                // JUCE cannot be asked about the most negative value, so the expected tree is
                // JUCE's reading of the same kind with minus one, 0x81 0x01. That count passes the
                // guard, so value() has a tree to return.
                const auto expected = readWithJuce (blobOf (kind, { 0x81, 0x01 }, false)).value();
                const auto read = readOurs (blob);
                ASSERT_EQ (read.isValid(), expected.isValid());
                EXPECT_EQ (serialise (read), serialise (expected));
            }
            else
            {
                Tally tally;
                EXPECT_TRUE (readsLikeJuce (blob, tally));
                EXPECT_EQ (tally.compared, 1);
            }
        }
    }
}

//==============================================================================
TEST (StateBlob, ForgedCountsReadOnlyWhatTheDataHolds)
{
    // INT_MAX: any reader that loops or reserves by this count would be caught by the allocation
    // limit.
    constexpr int huge = std::numeric_limits<int>::max();

    const auto typeOnly = juce::ValueTree ("T");
    const auto withInt = juce::ValueTree ("T").setProperty ("p", 7, nullptr);
    auto withChild = juce::ValueTree ("T");
    withChild.appendChild (juce::ValueTree ("C"), nullptr);

    struct Case
    {
        const char* what;
        Blob blob;
        juce::ValueTree expected;
    };

    // Each count claims INT_MAX entries or bytes, but only a few follow. The expected tree holds
    // just what the data holds. The array cases expect a default, invalid tree.
    const Case cases[] = {
        { "property count", Blob().name ("T").count (huge), typeOnly },
        { "property count, one property there",
          Blob().name ("T").count (huge).name ("p").count (5).bytes ({ markerInt }).integer (7), withInt },
        { "child count, one child there", Blob().name ("T").count (0).count (huge).name ("C").count (0).count (0), withChild },
        { "child count, nothing there", Blob().name ("T").count (0).count (huge), typeOnly },
        { "string size", Blob().name ("T").count (1).name ("p").count (huge).bytes ({ markerString }).unterminated ("xyz"),
          juce::ValueTree ("T").setProperty ("p", "xyz", nullptr) },
        { "binary size", Blob().name ("T").count (1).name ("p").count (huge).bytes ({ markerBinary, 'x', 'y', 'z' }),
          juce::ValueTree ("T").setProperty ("p", juce::var ("xyz", 3), nullptr) },
        { "unknown marker size", Blob().name ("T").count (1).name ("p").count (huge).bytes ({ markerUndefined, 1, 2 }),
          juce::ValueTree ("T").setProperty ("p", juce::var(), nullptr) },
        { "array count", Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerArray }).count (huge), {} },
        { "array count inside an array",
          Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerArray }).count (2)
                .count (1).bytes ({ markerArray }).count (huge), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blob = c.blob.block();
        // Declared outside the counter's scope, so the serialisations and comparisons below are
        // not counted as the reader's allocations.
        juce::ValueTree read;

        {
            AllocationCounter counter;
            read = readOurs (blob);
            EXPECT_LE (counter.bytes(), allocationLimitFor (blob.getSize()));
        }

        ASSERT_EQ (read.isValid(), c.expected.isValid());
        EXPECT_EQ (serialise (read), serialise (c.expected));
    }
}

TEST (StateBlob, ArrayFillersStopAtOnePerByteAndAFewHundred)
{
    // Root "T" with one property "p" holding an array whose declared length runs past the end.
    const auto arrayOf = [] (int declared) { return Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerArray }).count (declared).block(); };

    // One filler is allowed per byte of blob plus extraMissingArrayEntries, so this declared count
    // is the largest that may be accepted.
    const auto size = arrayOf (300).getSize();
    const auto allowed = static_cast<int> (size + StateBlob::extraMissingArrayEntries);
    // Checks that the larger count still takes three bytes, so the blob's size, and with it the
    // allowance, is unchanged.
    ASSERT_EQ (arrayOf (allowed).getSize(), size);

    const auto accepted = readOurs (arrayOf (allowed));
    ASSERT_TRUE (accepted.isValid());
    // Every element is a void filler, since no element bytes follow the count.
    EXPECT_EQ (accepted["p"].getArray()->size(), allowed);
    EXPECT_EQ (serialise (accepted), serialise (readWithJuce (arrayOf (allowed)).value()));

    // One entry more than the allowance must make the tree invalid.
    EXPECT_FALSE (readOurs (arrayOf (allowed + 1)).isValid());

    // The allowance covers the whole blob, not each array: an outer and an inner array cut off
    // together may not each take it.
    const auto nested = Blob().name ("T").count (1).name ("p").count (1).bytes ({ markerArray }).count (allowed / 2 + 10)
                            .count (1).bytes ({ markerArray }).count (allowed / 2 + 10).block();
    // Each array alone fits under the allowance, but together they exceed it by 20.
    EXPECT_FALSE (readOurs (nested).isValid());
}

TEST (StateBlob, NestingIsRefusedPastTheLimit)
{
    // Nodes nested `levels` deep, the root counting as the first level.
    const auto nestedNodes = [] (int levels)
    {
        // Every level writes a name, zero properties, and a child count of 1, except the
        // innermost, whose count is 0.
        juce::MemoryOutputStream stream;

        for (int level = 1; level <= levels; ++level)
        {
            stream.writeString ("N");
            stream.writeCompressedInt (0);
            stream.writeCompressedInt (level < levels ? 1 : 0);
        }

        return stream.getMemoryBlock();
    };

    // A root node whose property holds arrays nested inside each other, `levels` deep in all.
    const auto nestedArrays = [] (int nodeLevels, int arrayLevels)
    {
        // Only the last node has a property; the other nodes each have one child. The last node's
        // child count is never written, so the blob ends after the innermost array.
        juce::MemoryOutputStream stream;

        for (int level = 1; level <= nodeLevels; ++level)
        {
            stream.writeString ("N");
            stream.writeCompressedInt (level < nodeLevels ? 0 : 1);

            if (level < nodeLevels)
                stream.writeCompressedInt (1);
        }

        stream.writeString ("p");

        for (int level = 1; level <= arrayLevels; ++level)
        {
            // Each array level writes a value size of 1, the array marker, and an element count of
            // 1, except the innermost, whose count is 0.
            stream.writeCompressedInt (1);
            stream.writeByte (markerArray);
            stream.writeCompressedInt (level < arrayLevels ? 1 : 0);
        }

        return stream.getMemoryBlock();
    };

    // Nesting is counted as nestingOf counts it: the root is level 1, and each property value or
    // child is one level deeper.
    constexpr int limit = StateBlob::maximumNestingDepth;

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool valid;
    };

    const Case cases[] = {
        { "nodes at the limit", nestedNodes (limit), true },
        { "nodes one past the limit", nestedNodes (limit + 1), false },
        { "arrays at the limit", nestedArrays (1, limit - 1), true },
        { "arrays one past the limit", nestedArrays (1, limit), false },
        { "nodes then arrays at the limit", nestedArrays (limit / 2, limit / 2), true },
        { "nodes then arrays one past the limit", nestedArrays (limit / 2, limit / 2 + 1), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto read = readOurs (c.blob);
        EXPECT_EQ (read.isValid(), c.valid);

        // These counts are all small, so JUCE must read each blob.
        const auto theirs = readWithJuce (c.blob);
        ASSERT_TRUE (theirs.has_value());

        // A valid read must match JUCE's tree, while a refused one must be exactly one level past
        // the limit in JUCE's tree.
        if (c.valid)
            EXPECT_EQ (serialise (read), serialise (*theirs));
        else
            EXPECT_EQ (nestingOf (*theirs), limit + 1);
    }

    // Deep enough to overflow the stack of a reader that follows the nesting.
    for (const auto& blob : { nestedNodes (100000), nestedArrays (1, 100000), nestedArrays (limit / 2, 100000) })
    {
        // At 100,000 levels the reader has to refuse these blobs within the same memory bound as
        // any other.
        AllocationCounter counter;
        EXPECT_FALSE (readOurs (blob).isValid());
        EXPECT_LE (counter.bytes(), allocationLimitFor (blob.getSize()));
    }
}

TEST (StateBlob, RandomBytesFinishWithinBoundedMemory)
{
    // A fixed seed makes every run use the same blobs.
    std::mt19937 rng (2024);
    Tally tally;

    for (int i = 0; i < 3000; ++i)
    {
        // Sizes from 1 to 600 bytes.
        juce::MemoryBlock blob (static_cast<size_t> (std::uniform_int_distribution<int> (1, 600) (rng)));

        for (size_t j = 0; j < blob.getSize(); ++j)
        {
            // Mostly small bytes, so that short names, counts and markers turn up often.
            const auto byte = rng() % 4 == 0 ? rng() & 0xff : rng() % 10;
            // The first byte is 'T', so the type name starts with a nonzero byte; a zero first
            // byte gives an invalid tree, as the malformed cases show.
            blob[j] = static_cast<char> (j == 0 ? 'T' : byte);
        }

        {
            AllocationCounter counter;
            // The tree is discarded; here only the memory used while reading matters.
            readOurs (blob);
            // ASSERT stops at the first blob over the limit and prints it in hex.
            ASSERT_LE (counter.bytes(), allocationLimitFor (blob.getSize())) << hexOf (blob);
        }

        ASSERT_TRUE (readsLikeJuce (blob, tally));
    }

    // At least one random blob must have reached a real comparison with JUCE.
    EXPECT_GT (tally.compared, 0);

    // Large blobs are checked only for memory, not compared with JUCE.
    for (const size_t size : { size_t { 64 * 1024 }, size_t { 1024 * 1024 } })
    {
        juce::MemoryBlock blob (size);
        // Only bytes 0 to 5 are used, so small counts, sizes and markers fill the data.
        std::generate_n (static_cast<char*> (blob.getData()), size, [&rng] { return static_cast<char> (rng() % 6); });
        blob[0] = 'T';

        AllocationCounter counter;
        readOurs (blob);
        EXPECT_LE (counter.bytes(), allocationLimitFor (size));
    }
}

