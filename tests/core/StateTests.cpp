/*
 * Tests that the processor's saved state is its parameter tree written in JUCE's ValueTree stream
 * form, and what restoring does with round trips, empty, foreign, partial, non-numeric and hostile
 * data, and with the oversampling latency. The helpers set parameters the way a host does, flush
 * them into the state tree, and read back the plain values the audio side sees. ByteCursor walks a
 * blob byte by byte, so the first test checks the layout without relying on JUCE's reader. Tests
 * that compare whole blobs call flush (or setAll, which flushes) first, so that the tree and the
 * live values agree.
 */
#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"
#include "tests/support/AudioChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
    // All 19 parameter IDs. The first test sorts a copy of this list and compares it with the
    // order of the stored PARAM nodes.
    const char* const parameterIds[] = { "knob2", "knob4", "knob3", "knob5", "knob6", "knob1", "knob7",
                                         "knob8", "knob9", "knob10", "knob11", "poweR power", "ComP power",
                                         "EqP power", "TypeA power", "TypeB power", "TypeC power",
                                         "TypeD power", "os" };

    // The plain, unnormalised value each parameter has in a newly built processor; the first test
    // checks every stored value against this map.
    const std::map<std::string, float> defaults {
        { "knob2", 0.0f }, { "knob4", 20.0f }, { "knob3", 0.0f }, { "knob5", 0.0f }, { "knob6", 0.0f },
        { "knob1", 0.0f }, { "knob7", 100.0f }, { "knob8", -10.0f }, { "knob9", 1.0f }, { "knob10", 1.0f },
        { "knob11", 1.0f }, { "poweR power", 1.0f }, { "ComP power", 1.0f }, { "EqP power", 1.0f },
        { "TypeA power", 1.0f }, { "TypeB power", 0.0f }, { "TypeC power", 0.0f }, { "TypeD power", 0.0f },
        { "os", 0.0f },
    };

    // Legal values away from every default: each float on its step, every switch flipped.
    const std::map<std::string, float> changed {
        { "knob2", 7.5f }, { "knob4", 40.0f }, { "knob3", -5.0f }, { "knob5", 2.5f }, { "knob6", -2.5f },
        { "knob1", 12.5f }, { "knob7", 50.0f }, { "knob8", -30.0f }, { "knob9", 3.0f }, { "knob10", 4.0f },
        { "knob11", 6.0f }, { "poweR power", 0.0f }, { "ComP power", 0.0f }, { "EqP power", 0.0f },
        { "TypeA power", 0.0f }, { "TypeB power", 1.0f }, { "TypeC power", 1.0f }, { "TypeD power", 1.0f },
        { "os", 2.0f },
    };

    // Stored values pass through normalising and through float and double conversions, so
    // comparisons allow this much slack.
    constexpr float valueTolerance = 1.0e-4f;

    juce::MemoryBlock stateOf (StavelAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        // getStateInformation fills the block it is given; the block is returned by value so that
        // each call yields an independent blob.
        processor.getStateInformation (block);
        return block;
    }

    void load (StavelAudioProcessor& processor, const juce::MemoryBlock& blob)
    {
        // setStateInformation takes an int size, so the block's size_t is narrowed here.
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    float rawValue (StavelAudioProcessor& processor, const char* id)
    {
        // Reads the atomic plain value behind the parameter, which is what the audio side reads,
        // rather than the value stored in the tree.
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    // As a host or the editor does it; the tree only sees the value once it is flushed.
    void setParameter (StavelAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        // The host call takes a normalised value, so the plain value is first mapped into 0..1
        // through the parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The parameter tree's own flush, which otherwise runs on its timer.
    void flush (StavelAudioProcessor& processor)
    {
        // The returned copy is discarded; the call is made only for its side effect of writing
        // pending values into the state tree.
        processor.getValueTreeState().copyState();
    }

    void setAll (StavelAudioProcessor& processor, const std::map<std::string, float>& values)
    {
        for (const auto& [id, value] : values)
            setParameter (processor, id.c_str(), value);

        // A single flush after all the values are set means the tree catches up with every change
        // at once.
        flush (processor);
    }

    void expectValues (StavelAudioProcessor& processor, const std::map<std::string, float>& values)
    {
        for (const auto& [id, value] : values)
            EXPECT_NEAR (rawValue (processor, id.c_str()), value, valueTolerance) << id;
    }

    juce::ValueTree paramChild (const juce::ValueTree& root, const char* id)
    {
        // Returns an invalid tree when no child carries that id.
        return root.getChildWithProperty ("id", id);
    }

    // Reads the blob by hand, independent of JUCE's reader, so the test pins the bytes themselves.
    class ByteCursor
    {
    public:
        explicit ByteCursor (const juce::MemoryBlock& b) : block (b) {}

        // Reads a zero-terminated string at the current position and moves past its terminator.
        std::string text()
        {
            const auto* start = static_cast<const char*> (block.getData()) + position;
            // The search is limited to the bytes that remain, so a string without a terminator
            // never reads past the block.
            const auto* zero = static_cast<const char*> (std::memchr (start, 0, remaining()));

            if (zero == nullptr)
            {
                ADD_FAILURE() << "unterminated text at " << position;
                // Jumping to the end makes every later read come back empty, so one bad string
                // does not trigger a chain of misleading failures.
                position = block.getSize();
                return {};
            }

            position += static_cast<size_t> (zero - start) + 1;
            return std::string (start, zero);
        }

        std::vector<int> bytes (size_t count)
        {
            std::vector<int> result;

            // Stops early at the end of the block, so the returned vector can be shorter than
            // count, and the comparison that follows then fails.
            for (size_t i = 0; i < count && position < block.getSize(); ++i)
                result.push_back (static_cast<juce::uint8> (block[position++]));

            return result;
        }

        double float64()
        {
            double value = 0.0;

            // Copies the eight bytes as they lie. If fewer remain, value stays 0.0 but the
            // position still advances, and atEnd then reports false.
            if (remaining() >= sizeof (value))
                std::memcpy (&value, static_cast<const char*> (block.getData()) + position, sizeof (value));

            position += sizeof (value);
            return value;
        }

        // Exact equality, so reading past the end counts as not being at the end.
        bool atEnd() const { return position == block.getSize(); }

    private:
        // Clamps the position first, so an overrun gives 0 rather than wrapping around as an
        // unsigned value.
        size_t remaining() const { return block.getSize() - std::min (position, block.getSize()); }

        // A reference, so the block must outlive the cursor.
        const juce::MemoryBlock& block;
        size_t position = 0;
    };

    // A small count in the compressed form: one length byte, then the value's bytes.
    std::vector<int> compressedCount (int value)
    {
        // Zero is written as a single length byte of 0 with no value bytes.
        if (value == 0)
            return { 0 };

        // Valid only for values from 1 to 255, which fit in one byte; for example, 19 gives { 1,
        // 19 }.
        return { 1, value };
    }
}

//==============================================================================
TEST (State, BlobIsTheParameterTreeInValueTreeStreamForm)
{
    StavelAudioProcessor processor;
    const auto blob = stateOf (processor);
    ByteCursor cursor (blob);

    // The root's type name, followed by its property count of 2.
    EXPECT_EQ (cursor.text(), "VorlundV3");
    EXPECT_EQ (cursor.bytes (2), compressedCount (2));

    EXPECT_EQ (cursor.text(), "Current_Selected_Preset");
    EXPECT_EQ (cursor.bytes (2), compressedCount (9));  // marker, "Default" and its zero
    // Type marker 5 means the var holds a string.
    EXPECT_EQ (cursor.bytes (1), std::vector<int> { 5 });
    EXPECT_EQ (cursor.text(), "Default");

    EXPECT_EQ (cursor.text(), "Preset_Has_Been_Modified");
    EXPECT_EQ (cursor.bytes (3), (std::vector<int> { 1, 1, 3 }));  // one byte: the false marker

    // After the properties comes the child count: one PARAM node per parameter.
    EXPECT_EQ (cursor.bytes (2), compressedCount (19));

    std::vector<std::string> ids;

    for (int i = 0; i < 19; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (cursor.text(), "PARAM");
        EXPECT_EQ (cursor.bytes (2), compressedCount (2));

        EXPECT_EQ (cursor.text(), "id");
        const auto idSize = cursor.bytes (2);
        EXPECT_EQ (cursor.bytes (1), std::vector<int> { 5 });
        const auto id = cursor.text();
        // The size covers the marker, the characters and the terminator: "knob1" has five
        // characters, so its size is 7.
        EXPECT_EQ (idSize, compressedCount (static_cast<int> (id.size()) + 2));
        ids.push_back (id);

        EXPECT_EQ (cursor.text(), "value");
        EXPECT_EQ (cursor.bytes (2), compressedCount (9));
        // The size of 9 from the line above is one marker byte plus eight bytes of double.
        EXPECT_EQ (cursor.bytes (1), std::vector<int> { 4 });  // double
        const auto value = cursor.float64();
        // ASSERT stops this iteration before defaults.at could throw on an unknown id.
        ASSERT_EQ (defaults.count (id), 1u) << id;
        EXPECT_NEAR (value, defaults.at (id), valueTolerance) << id;

        // Every PARAM node ends with a child count of 0.
        EXPECT_EQ (cursor.bytes (1), compressedCount (0));
    }

    EXPECT_TRUE (cursor.atEnd());

    // JUCE's parameter tree keeps its nodes in the byte order of the IDs.
    std::vector<std::string> expected (std::begin (parameterIds), std::end (parameterIds));
    // A byte-wise string sort puts capitals first and compares digit by digit, so "ComP power"
    // sorts before "knob1", and "knob10" before "knob2".
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (ids, expected);
}

TEST (State, WritingReplacesWhatTheBlockHeld)
{
    StavelAudioProcessor processor;
    const auto fresh = stateOf (processor);

    // One block smaller and one larger than the real state, both filled with 0x5a, show that the
    // output takes the size and bytes of the state and none of what the block held before.
    for (const size_t oldSize : { fresh.getSize() / 2, fresh.getSize() * 4 })
    {
        juce::MemoryBlock block (oldSize);
        block.fillWith (0x5a);
        processor.getStateInformation (block);
        EXPECT_EQ (block, fresh) << oldSize;
    }
}

TEST (State, RoundTripRestoresEveryParameterAndThePresetProperties)
{
    StavelAudioProcessor source;
    setAll (source, changed);
    source.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Warm Tape", nullptr);
    source.getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto blob = stateOf (source);

    // Records the index of each parameter that reports a change during the load. Because it is a
    // set, repeated notifications for the same parameter count once.
    struct ChangeRecorder final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::set<int> indices;
    };

    StavelAudioProcessor fresh;
    ChangeRecorder recorder;
    fresh.addListener (&recorder);
    load (fresh, blob);
    fresh.removeListener (&recorder);

    expectValues (fresh, changed);
    const auto& state = fresh.getValueTreeState().state;
    EXPECT_EQ (state.getType().toString(), "VorlundV3");
    EXPECT_EQ (state["Current_Selected_Preset"].toString(), "Warm Tape");
    EXPECT_TRUE (state["Preset_Has_Been_Modified"].isBool());
    // isBool alone does not prove the value is true; the cast does.
    EXPECT_TRUE (static_cast<bool> (state["Preset_Has_Been_Modified"]));
    EXPECT_EQ (state.getNumChildren(), 19);
    EXPECT_EQ (recorder.indices.size(), 19u) << "the host hears of every value that changed";

    // And back onto an instance that has moved on since.
    setAll (source, defaults);
    load (source, blob);
    expectValues (source, changed);
    // Loading and then saving gives back the same bytes, preset properties included.
    EXPECT_EQ (stateOf (source), blob);
}

TEST (State, EmptyOrZeroFirstDataChangesNothing)
{
    StavelAudioProcessor processor;
    setAll (processor, changed);
    const auto before = processor.getValueTreeState().state;
    const auto blobBefore = stateOf (processor);

    // A zero byte followed by a complete valid blob; the test expects the whole input to be
    // ignored.
    juce::MemoryBlock zeroFirst (1, true);
    zeroFirst.append (blobBefore.getData(), blobBefore.getSize());

    // Two empty inputs: a null pointer, then a valid pointer, each with size 0.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (blobBefore.getData(), 0);
    load (processor, juce::MemoryBlock (1, true));
    load (processor, zeroFirst);

    // ValueTree's == compares the shared object, not the contents, so this shows that the state
    // was never replaced.
    EXPECT_EQ (processor.getValueTreeState().state, before) << "still the same tree object";
    expectValues (processor, changed);
    EXPECT_EQ (stateOf (processor), blobBefore);
}

TEST (State, ForeignBlobIsTakenOverTypeAndAll)
{
    StavelAudioProcessor processor;
    setAll (processor, changed);

    juce::ValueTree foreign ("SomethingElse");
    foreign.setProperty ("colour", "blue", nullptr);
    juce::ValueTree drive ("PARAM");
    drive.setProperty ("id", "knob1", nullptr).setProperty ("value", 6.0, nullptr);
    foreign.appendChild (drive, nullptr);
    // A child the processor knows nothing about, expected to be kept in the adopted tree.
    foreign.appendChild (juce::ValueTree ("Unknown"), nullptr);

    juce::MemoryOutputStream stream;
    foreign.writeToStream (stream);
    load (processor, stream.getMemoryBlock());

    EXPECT_NEAR (rawValue (processor, "knob1"), 6.0f, valueTolerance);
    auto others = changed;
    others.erase ("knob1");
    // Only the parameter the blob names takes a new value; the other 18 keep the values set before
    // the load.
    expectValues (processor, others);

    const auto& state = processor.getValueTreeState().state;
    EXPECT_EQ (state.getType().toString(), "SomethingElse");
    EXPECT_EQ (state["colour"].toString(), "blue");
    EXPECT_FALSE (state.hasProperty ("Current_Selected_Preset"));
    EXPECT_FALSE (state.hasProperty ("Preset_Has_Been_Modified"));
    EXPECT_EQ (state.getNumChildren(), 2 + 18) << "the parameters the blob did not name get nodes of their own";

    const auto next = stateOf (processor);
    ASSERT_GT (next.getSize(), 14u);
    // The next blob starts with the new type name and its terminator: 13 characters plus one zero
    // byte makes 14.
    EXPECT_EQ (std::memcmp (next.getData(), "SomethingElse", 14), 0);
}

TEST (State, DataThatNeverWasABlobIsTakenOver)
{
    StavelAudioProcessor processor;
    setAll (processor, changed);

    // Five raw bytes with no terminator, not produced by any ValueTree writer.
    const char text[] = { 'H', 'e', 'l', 'l', 'o' };
    processor.setStateInformation (text, sizeof (text));

    const auto& state = processor.getValueTreeState().state;
    EXPECT_EQ (state.getType().toString(), "Hello");
    EXPECT_EQ (state.getNumProperties(), 0);
    EXPECT_EQ (state.getNumChildren(), 19);
    // The text names no parameter, so every live value stays as it was.
    expectValues (processor, changed);
}

TEST (State, PartialBlobFollowsTheParameterTreesRules)
{
    StavelAudioProcessor processor;
    setAll (processor, changed);
    const auto original = stateOf (processor);
    auto tree = juce::ValueTree::readFromData (original.getData(), original.getSize());

    // Drive loses its value, Output Gain its whole node; Threshold moves on in the blob.
    paramChild (tree, "knob1").removeProperty ("value", nullptr);
    tree.removeChild (paramChild (tree, "knob8"), nullptr);
    paramChild (tree, "knob2").setProperty ("value", 20.0, nullptr);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);

    // Set after the blob was taken, so the blob's value for knob8 (-30) differs from the live one
    // (-45). Keeping -45 shows that a parameter with no node is left alone, rather than being
    // reset to the blob's value or to the default (-10).
    setParameter (processor, "knob8", -45.0f);
    flush (processor);
    load (processor, stream.getMemoryBlock());

    EXPECT_NEAR (rawValue (processor, "knob1"), 0.0f, valueTolerance) << "a node without value means the default";
    EXPECT_NEAR (rawValue (processor, "knob8"), -45.0f, valueTolerance) << "an unnamed parameter keeps its value";
    EXPECT_NEAR (rawValue (processor, "knob2"), 20.0f, valueTolerance);

    auto others = changed;
    others.erase ("knob1");
    others.erase ("knob8");
    others.erase ("knob2");
    expectValues (processor, others);

    const auto& state = processor.getValueTreeState().state;
    EXPECT_EQ (state.getNumChildren(), 19);
    EXPECT_NEAR (static_cast<float> (paramChild (state, "knob8")["value"]), -45.0f, valueTolerance);
    // The blob's preset property is restored along with the parameter values.
    EXPECT_EQ (state["Current_Selected_Preset"].toString(), "Default");
}

TEST (State, ChangeMadeJustBeforeIsInTheBlob)
{
    StavelAudioProcessor processor;

    for (const auto& [id, value] : changed)
    {
        SCOPED_TRACE (id);
        // No flush happens here, so the blob below can hold the new value only if
        // getStateInformation picks up values the tree has not yet received.
        setParameter (processor, id.c_str(), value);
        const auto blob = stateOf (processor);

        const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        EXPECT_NEAR (static_cast<float> (paramChild (tree, id.c_str())["value"]), value, valueTolerance);

        // Nothing else about the blob changes: it is the one the tree gives once it has caught up.
        flush (processor);
        EXPECT_EQ (stateOf (processor), blob);
    }
}

TEST (State, ValueThatIsNotANumberLeavesItsParameterAlone)
{
    StavelAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    // Preparing the processor lets processBlock run after each load, to show that a rejected or
    // clamped value leaves the signal finite.
    processor.prepareToPlay (48000.0, 256);

    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct BadValue
    {
        juce::var value;
        const char* what;
    };

    // Infinities clamp to the range as any other value out of range does; "nan" as text reads as
    // a NaN, the way JUCE converts it.
    const BadValue badValues[] = { { nan, "NaN" }, { -nan, "-NaN" }, { juce::var ("nan"), "\"nan\"" },
                                   { inf, "+inf" }, { -inf, "-inf" } };

    // Away from the defaults, with every stage running.
    auto start = changed;
    // changed turns these three stages off, so they are switched back on to make every stage
    // process audio.
    start["poweR power"] = start["ComP power"] = start["EqP power"] = 1.0f;

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;

    for (const auto* id : parameterIds)
    {
        for (const auto& bad : badValues)
        {
            SCOPED_TRACE (std::string (id) + " = " + bad.what);
            setAll (processor, start);
            // copyState flushes and returns a copy, so the bad value is written into the copy
            // without touching the live state.
            auto tree = processor.getValueTreeState().copyState();
            paramChild (tree, id).setProperty ("value", bad.value, nullptr);
            juce::MemoryOutputStream stream;
            tree.writeToStream (stream);
            load (processor, stream.getMemoryBlock());

            const auto& range = processor.getValueTreeState().getParameter (id)->getNormalisableRange();
            const double asNumber = bad.value;
            // A NaN keeps the starting value; +inf clamps to range.end and -inf to range.start.
            const float expected = std::isnan (asNumber) ? start.at (id) : (asNumber > 0 ? range.end : range.start);
            EXPECT_NEAR (rawValue (processor, id), expected, valueTolerance);
            // The stored tree value must not be NaN either, since a NaN there would be written
            // into the next blob.
            EXPECT_FALSE (std::isnan (static_cast<float> (paramChild (processor.getValueTreeState().state, id)["value"])));

            for (int block = 0; block < 2; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < audio.getNumSamples(); ++i)
                        audio.setSample (ch, i, 0.25f * std::sin (0.05f * static_cast<float> (i + 256 * block)));

                processor.processBlock (audio, midi);
            }

            EXPECT_TRUE (allFinite (audio));
        }
    }
}

TEST (State, RestoredOversamplingReportsItsLatencyWithoutProcessing)
{
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;

    // What processing reports for each setting.
    int processedLatency[4] {};

    // Each setting gets its own freshly built processor, which is prepared and runs one block, so
    // that its reported latency is known.
    for (int os = 0; os < 4; ++os)
    {
        StavelAudioProcessor reference;
        setParameter (reference, "os", static_cast<float> (os));
        reference.prepareToPlay (48000.0, 256);
        audio.clear();
        reference.processBlock (audio, midi);
        processedLatency[os] = reference.getLatencySamples();
    }

    // Without differing latencies, the checks below could pass even if a load never updated the
    // latency.
    ASSERT_NE (processedLatency[0], processedLatency[2]);

    StavelAudioProcessor source;
    StavelAudioProcessor restored;
    // Prepared once only; the loads that follow must update the latency with no further
    // preparation or processing.
    restored.prepareToPlay (48000.0, 256);

    // The sequence moves the setting in both directions and returns to 0, so each load must
    // replace the latency and not just raise it.
    for (const int os : { 2, 0, 3, 1, 0 })
    {
        SCOPED_TRACE (os);
        setParameter (source, "os", static_cast<float> (os));
        flush (source);
        load (restored, stateOf (source));
        EXPECT_EQ (restored.getLatencySamples(), processedLatency[os]);
    }

    // Before any preparation the oversamplers do not exist; the preparation reports the latency.
    StavelAudioProcessor unprepared;
    setParameter (source, "os", 2.0f);
    flush (source);
    load (unprepared, stateOf (source));
    unprepared.prepareToPlay (48000.0, 256);
    EXPECT_EQ (unprepared.getLatencySamples(), processedLatency[2]);
}

TEST (State, HostileBlobsLeaveTheProcessorWorking)
{
    StavelAudioProcessor processor;
    setAll (processor, changed);
    const auto before = processor.getValueTreeState().state;
    const auto good = stateOf (processor);

    // Nodes nested far beyond any real state: refused, so nothing changes.
    juce::MemoryOutputStream deep;

    // Each node claims no properties and one child, so every node nests inside the one before it,
    // 100000 levels deep.
    for (int i = 0; i < 100000; ++i)
    {
        deep.writeString ("PARAM");
        deep.writeCompressedInt (0);
        deep.writeCompressedInt (1);
    }

    load (processor, deep.getMemoryBlock());
    // An unchanged tree object means the nested data was refused outright.
    EXPECT_EQ (processor.getValueTreeState().state, before);

    // A forged count is read only as far as the data goes.
    juce::MemoryOutputStream forged;
    forged.writeString ("VorlundV3");
    forged.writeCompressedInt (0);
    // A root with no properties claiming INT_MAX children, followed by no data at all.
    forged.writeCompressedInt (std::numeric_limits<int>::max());
    load (processor, forged.getMemoryBlock());
    EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "VorlundV3");
    expectValues (processor, changed);

    // A fixed seed makes the noise, and so any failure, reproducible.
    juce::Random random (7);

    for (int i = 0; i < 200; ++i)
    {
        // nextInt with a range excludes the end, so sizes run from 1 to 399 bytes.
        juce::MemoryBlock noise (static_cast<size_t> (random.nextInt ({ 1, 400 })));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        load (processor, noise);
    }

    load (processor, good);
    expectValues (processor, changed);
    // After every hostile load, a valid blob still restores exactly.
    EXPECT_EQ (stateOf (processor), good);
}
