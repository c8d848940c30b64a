#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "tools/host/HostedPlugin.h"

// States that a host hands the built VST3 module, forged in the part that JUCE's VST3 client keeps
// for itself: after the plug-in's own blob come eight zero bytes, a value tree, the tree's size as
// a 64-bit little-endian number and the 15 bytes "JUCEPrivateData". Host sessions and presets are
// files that users pass around, so no such trailer may crash or hang the module, and the plug-in's
// own blob in front of it must still be restored. Each case runs in a process of its own, so a
// crash fails that case alone.
namespace
{
    constexpr const char* trailerMagic = "JUCEPrivateData";
    constexpr size_t magicSize = 15;
    constexpr size_t sizeFieldSize = 8;

    juce::File bundle() { return HostedPlugin::bundleFor (juce::File (VORLUND_VST3_MODULE)); }

    // The parameter tree takes new values into its state on a message-thread timer that slows
    // down to 500 ms while nothing changes; a host saves some time after the user's last change.
    void letTheStateCatchUp() { juce::MessageManager::getInstance()->runDispatchLoopUntil (600); }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
    {
        juce::String error;
        auto plugin = HostedPlugin::load (bundle(), 48000.0, 512, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    // The bytes the module wrote for its component, out of the host's own state format.
    juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);

        juce::MemoryBlock component;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
            if (auto* child = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());

        return component;
    }

    // Hands the module exactly these component bytes, the way JUCE's hosting restores a session.
    void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& component)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (xml, hostState);
        plugin.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    }

    juce::uint64 readSizeField (const juce::MemoryBlock& state)
    {
        juce::uint64 size = 0;
        std::memcpy (&size, static_cast<const char*> (state.getData()) + state.getSize() - magicSize - sizeFieldSize, sizeof (size));
        return juce::ByteOrder::swapIfBigEndian (size);
    }

    // The plug-in's own blob: everything before the zero bytes that open JUCE's trailer.
    juce::MemoryBlock ownBlob (const juce::MemoryBlock& state)
    {
        const auto treeSize = static_cast<size_t> (readSizeField (state));
        const auto blobSize = state.getSize() - magicSize - sizeFieldSize - treeSize - sizeFieldSize;
        return { state.getData(), blobSize };
    }

    juce::MemoryBlock withTrailer (const juce::MemoryBlock& blob, const juce::MemoryBlock& tree, juce::uint64 declaredSize)
    {
        juce::MemoryOutputStream out;
        out.write (blob.getData(), blob.getSize());
        out.writeInt64 (0);
        out.write (tree.getData(), tree.getSize());
        out.writeInt64 (static_cast<juce::int64> (declaredSize));
        out.write (trailerMagic, magicSize);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock bypassTree (bool bypassed)
    {
        juce::ValueTree tree (trailerMagic);
        tree.setProperty ("Bypass", bypassed, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    // One tree node per level, each with no properties and one child: 100,000 levels deep.
    juce::MemoryBlock deeplyNestedTree()
    {
        constexpr int depth = 100000;
        juce::MemoryOutputStream out;

        for (int level = 0; level < depth; ++level)
        {
            out.writeString ("a");
            out.writeCompressedInt (0);
            out.writeCompressedInt (level + 1 < depth ? 1 : 0);
        }

        return out.getMemoryBlock();
    }

    // A "Bypass" property whose array claims 2^31 - 1 entries, none of them present.
    juce::MemoryBlock hugeArrayCountTree()
    {
        juce::MemoryOutputStream value;
        value.writeByte (7);                        // juce::var's array marker
        value.writeCompressedInt (0x7FFFFFFF);

        juce::MemoryOutputStream out;
        out.writeString (trailerMagic);
        out.writeCompressedInt (1);
        out.writeString ("Bypass");
        out.writeCompressedInt (static_cast<int> (value.getDataSize()));
        out.write (value.getData(), value.getDataSize());
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    }

    // A node that claims 2^31 - 1 children and has none.
    juce::MemoryBlock hugeChildCountTree()
    {
        juce::MemoryOutputStream out;
        out.writeString (trailerMagic);
        out.writeCompressedInt (0);
        out.writeCompressedInt (0x7FFFFFFF);
        return out.getMemoryBlock();
    }

    // A "Bypass" property holding a binary value that claims to be 2 GB long.
    juce::MemoryBlock hugeBinarySizeTree()
    {
        juce::MemoryOutputStream out;
        out.writeString (trailerMagic);
        out.writeCompressedInt (1);
        out.writeString ("Bypass");
        out.writeCompressedInt (0x7FFFFFFF);
        out.writeByte (8);                          // juce::var's binary marker
        out.writeCompressedInt (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock randomBytes (int seed, size_t size)
    {
        juce::Random random (seed);
        juce::MemoryBlock bytes (size);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char> (random.nextInt (256));

        return bytes;
    }

    struct ForgedTrailer
    {
        const char* name;
        // From the plug-in's own blob to the whole forged component state.
        std::function<juce::MemoryBlock (const juce::MemoryBlock& blob)> forge;
    };

    void PrintTo (const ForgedTrailer& trailer, std::ostream* out) { *out << trailer.name; }

    const ForgedTrailer forgedTrailers[] = {
        // Not forged, but the edges of the format: a blob alone, as older clients wrote it, and an
        // empty trailer, as JUCE writes it for plug-ins with a bypass parameter of their own.
        { "NoTrailerAtAll",           [] (const auto& blob) { return blob; } },
        { "EmptyTrailer",             [] (const auto& blob) { return withTrailer (blob, {}, 0); } },
        { "SizeOneByteBeyondTheStream", [] (const auto& blob)
          {
              const auto tree = bypassTree (true);
              return withTrailer (blob, tree, blob.getSize() + sizeFieldSize + tree.getSize() + 1);
          } },
        { "SizeFarBeyondTheStream",   [] (const auto& blob) { return withTrailer (blob, bypassTree (true), 1u << 20); } },
        { "SizeTwoToThe31",           [] (const auto& blob) { return withTrailer (blob, bypassTree (true), juce::uint64 { 1 } << 31); } },
        { "SizeTwoToThe32Plus",       [] (const auto& blob) { return withTrailer (blob, bypassTree (true), (juce::uint64 { 1 } << 32) + 16); } },
        { "SizeTwoToThe63",           [] (const auto& blob) { return withTrailer (blob, bypassTree (true), juce::uint64 { 1 } << 63); } },
        { "SizeAllOnes",              [] (const auto& blob) { return withTrailer (blob, bypassTree (true), ~juce::uint64 { 0 }); } },
        { "NestedOneHundredThousandDeep", [] (const auto& blob)
          {
              const auto tree = deeplyNestedTree();
              return withTrailer (blob, tree, tree.getSize());
          } },
        { "HugeArrayCount", [] (const auto& blob)
          {
              const auto tree = hugeArrayCountTree();
              return withTrailer (blob, tree, tree.getSize());
          } },
        { "HugeChildCount", [] (const auto& blob)
          {
              const auto tree = hugeChildCountTree();
              return withTrailer (blob, tree, tree.getSize());
          } },
        { "HugeBinarySize", [] (const auto& blob)
          {
              const auto tree = hugeBinarySizeTree();
              return withTrailer (blob, tree, tree.getSize());
          } },
        { "RandomBytes", [] (const auto& blob)
          {
              const auto tree = randomBytes (1234, 1024);
              return withTrailer (blob, tree, tree.getSize());
          } },
        { "RandomBytesUnderAValidTypeName", [] (const auto& blob)
          {
              juce::MemoryOutputStream tree;
              tree.writeString (trailerMagic);
              const auto noise = randomBytes (99, 1024);
              tree.write (noise.getData(), noise.getSize());
              return withTrailer (blob, tree.getMemoryBlock(), tree.getDataSize());
          } },
    };

    class ForgedState : public testing::TestWithParam<ForgedTrailer>
    {
    protected:
        void SetUp() override
        {
            source = loadPlugin();
            target = loadPlugin();
            ASSERT_TRUE (source != nullptr && target != nullptr);

            // A drive the defaults do not have, so the blob's arrival shows.
            ASSERT_TRUE (HostedPlugin::setParameterFromText (*source, "knob1", "12.5"));
            letTheStateCatchUp();

            const auto state = componentState (*source);
            ASSERT_GT (state.getSize(), magicSize + 2 * sizeFieldSize);
            ASSERT_EQ (std::memcmp (static_cast<const char*> (state.getData()) + state.getSize() - magicSize, trailerMagic, magicSize), 0);
            blob = ownBlob (state);
        }

        static std::string driveText (juce::AudioPluginInstance& plugin)
        {
            auto* drive = HostedPlugin::findParameter (plugin, "knob1");
            return drive != nullptr ? drive->getText (drive->getValue(), 32).toStdString() : "(no drive)";
        }

        std::unique_ptr<juce::AudioPluginInstance> source, target;
        juce::MemoryBlock blob;
    };
}

TEST_P (ForgedState, IsDroppedQuicklyAndTheOwnBlobStillRestores)
{
    const auto forged = GetParam().forge (blob);

    const auto start = std::chrono::steady_clock::now();
    restoreComponentState (*target, forged);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    EXPECT_LT (seconds, 5.0);
    EXPECT_EQ (driveText (*target), "12.5");

    // The module still works afterwards: its state can be taken and carries the restored drive.
    const auto after = componentState (*target);
    ASSERT_GT (after.getSize(), 0u);
    restoreComponentState (*source, after);
    EXPECT_EQ (driveText (*source), "12.5");
}

INSTANTIATE_TEST_SUITE_P (Trailers, ForgedState, testing::ValuesIn (forgedTrailers),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A trailer as JUCE writes it still reaches JUCE: the host-side bypass it carries comes back.
TEST (ForgedStateBaseline, AGenuineTrailerStillRestoresTheBypass)
{
    auto source = loadPlugin();
    auto target = loadPlugin();
    ASSERT_TRUE (source != nullptr && target != nullptr);

    auto* bypass = source->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (HostedPlugin::setParameterFromText (*source, "knob1", "12.5"));
    letTheStateCatchUp();

    restoreComponentState (*target, componentState (*source));

    ASSERT_NE (target->getBypassParameter(), nullptr);
    EXPECT_EQ (target->getBypassParameter()->getValue(), 1.0f);
    auto* drive = HostedPlugin::findParameter (*target, "knob1");
    ASSERT_NE (drive, nullptr);
    EXPECT_EQ (drive->getText (drive->getValue(), 32), "12.5");

    // And a genuine trailer that says "not bypassed" switches it off again.
    bypass->setValueNotifyingHost (0.0f);
    letTheStateCatchUp();
    restoreComponentState (*target, componentState (*source));
    EXPECT_EQ (target->getBypassParameter()->getValue(), 0.0f);
}
