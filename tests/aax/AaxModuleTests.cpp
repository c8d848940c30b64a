#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "plugin/aax/AaxInterfaces.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TemporaryHome.h"

// The built AAX module, reached only through its exported entry points and the interfaces of
// plugin/aax/AaxInterfaces.h, as a host reaches it.
namespace
{
using namespace vorlund::aax;

// Opened with RTLD_NOW so every symbol is bound up front, and with RTLD_LOCAL so the module's
// symbols stay out of the global namespace; an entry point that is not found leaves its pointer
// null.
class AaxModule
{
public:
    // A function-local static is built on the first call only, so all tests share one opened
    // module, and whatever state it keeps between calls (registrations, live objects) carries over
    // from one test to the next.
    static AaxModule& get()
    {
        static AaxModule module;
        return module;
    }

    // True once the handle opened and ACFRegisterPlugin resolved; the other pointers are not
    // checked and may still be null.
    bool isLoaded() const { return registerPlugin != nullptr; }

    void* handle = nullptr;
    decltype (&ACFRegisterPlugin) registerPlugin = nullptr;
    decltype (&ACFRegisterComponent) registerComponent = nullptr;
    decltype (&ACFGetClassFactory) getClassFactory = nullptr;
    decltype (&ACFCanUnloadNow) canUnloadNow = nullptr;
    decltype (&ACFStartup) startup = nullptr;
    decltype (&ACFShutdown) shutdown = nullptr;
    decltype (&ACFGetSDKVersion) getSdkVersion = nullptr;

private:
    template <typename Function>
    void find (Function& function, const char* name)
    {
        // POSIX allows a dlsym result to be converted to a function pointer; a null result gives a
        // null pointer.
        function = reinterpret_cast<Function> (dlsym (handle, name));
    }

    // Private, so only get() constructs it. When dlopen fails every pointer stays null, isLoaded
    // is false and SetUp reports dlerror.
    AaxModule()
        : handle (dlopen (VORLUND_AAX_MODULE, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;

        find (registerPlugin, "ACFRegisterPlugin");
        find (registerComponent, "ACFRegisterComponent");
        find (getClassFactory, "ACFGetClassFactory");
        find (canUnloadNow, "ACFCanUnloadNow");
        find (startup, "ACFStartup");
        find (shutdown, "ACFShutdown");
        find (getSdkVersion, "ACFGetSDKVersion");
    }
};

// Hex digits without leading zeros, uppercased after a "0x" prefix, e.g. 0x30300 gives "0x30300";
// the logs and the expected logs both use this form, so they compare equal.
std::string hex (std::uint32_t value)
{
    return "0x" + juce::String::toHexString (static_cast<int> (value)).toUpperCase().toStdString();
}

//==============================================================================
// A host's collection that writes down every call, in the order the module makes them.
using Log = std::vector<std::string>;

// Keeps every property in the order it was added, duplicates included, because the expected list
// is compared element by element.
class RecordingPropertyMap final : public PropertyMap
{
public:
    Result AddProperty (Property property, PropertyValue value) override
    {
        entries.emplace_back (static_cast<std::uint32_t> (property), value);
        return success;
    }

    std::vector<std::pair<std::uint32_t, PropertyValue>> entries;
};

// Each call becomes one text line with its arguments, so a whole component description can be
// compared with a single expected list.
class RecordingComponent final : public ComponentDescriptor
{
public:
    Result AddAudioIn (FieldIndex field) override             { return note ("AddAudioIn " + std::to_string (field)); }
    Result AddAudioOut (FieldIndex field) override            { return note ("AddAudioOut " + std::to_string (field)); }
    Result AddAudioBufferLength (FieldIndex field) override   { return note ("AddAudioBufferLength " + std::to_string (field)); }

    Result AddDataInPort (FieldIndex field, std::uint32_t size) override
    {
        return note ("AddDataInPort " + std::to_string (field) + " " + std::to_string (size));
    }

    Result AddPrivateData (FieldIndex field, std::uint32_t size) override
    {
        return note ("AddPrivateData " + std::to_string (field) + " " + std::to_string (size));
    }

    PropertyMap* NewPropertyMap() override
    {
        note ("NewPropertyMap");
        // A deque keeps the address of each map it already handed out while more are added; that
        // address is compared later with the map given to AddProcessProc_Native.
        return &properties.emplace_back();
    }

    // Keeps the procedure and the map pointer so tests can run the procedure and check that it was
    // registered with the map this component created.
    Result AddProcessProc_Native (ProcessProc process, PropertyMap* map) override
    {
        processProc = process;
        processProperties = map;
        return note ("AddProcessProc_Native");
    }

    Log calls;
    std::deque<RecordingPropertyMap> properties;
    ProcessProc processProc = nullptr;
    PropertyMap* processProperties = nullptr;

private:
    Result note (std::string call)
    {
        calls.push_back (std::move (call));
        return success;
    }
};

// Writes into the collection's log, not one of its own, so descriptor and collection calls
// interleave in one list in the order the module made them.
class RecordingDescriptor final : public EffectDescriptor
{
public:
    explicit RecordingDescriptor (Log& l) : log (l) {}

    ComponentDescriptor* NewComponentDescriptor() override
    {
        log.push_back ("NewComponentDescriptor");
        // A deque again, so AddComponent can find a component by address after later components
        // were added.
        return &components.emplace_back();
    }

    Result AddComponent (ComponentDescriptor* component) override
    {
        // Stays -1 for a pointer this descriptor never handed out, which then shows as
        // "AddComponent -1" and fails the comparison.
        auto index = -1;

        for (size_t i = 0; i < components.size(); ++i)
            if (&components[i] == component)
                index = static_cast<int> (i);

        log.push_back ("AddComponent " + std::to_string (index));
        return success;
    }

    Result AddName (const char* name) override            { log.push_back (std::string ("AddName ") + name); return success; }
    Result AddCategory (std::uint32_t category) override  { log.push_back ("AddCategory " + std::to_string (category)); return success; }

    Result AddProcPtr (void* procedure, ProcPtrId id) override
    {
        log.push_back ("AddProcPtr " + hex (id));
        procedures.emplace_back (id, procedure);
        return success;
    }

    // Linear search over registrations; with a repeated id the first one registered is returned,
    // and an id never registered gives null.
    void* procedure (ProcPtrId id) const
    {
        for (const auto& [key, value] : procedures)
            if (key == id)
                return value;

        return nullptr;
    }

    std::deque<RecordingComponent> components;
    std::vector<std::pair<ProcPtrId, void*>> procedures;

private:
    Log& log;
};

class RecordingCollection final : public Collection
{
public:
    // Passing false makes NewDescriptor return null, for testing how the module handles a host
    // that hands out no descriptor.
    explicit RecordingCollection (bool givesDescriptor = true) : handsOutDescriptor (givesDescriptor) {}

    EffectDescriptor* NewDescriptor() override
    {
        log.push_back ("NewDescriptor");
        return handsOutDescriptor ? &descriptor : nullptr;
    }

    Result AddEffect (const char* effectId, EffectDescriptor* effect) override
    {
        // Records whether the module passed the descriptor this collection handed out or some
        // other pointer.
        log.push_back (std::string ("AddEffect ") + effectId + (effect == &descriptor ? " (its descriptor)" : " (another descriptor)"));
        return success;
    }

    Result SetManufacturerName (const char* name) override  { log.push_back (std::string ("SetManufacturerName ") + name); return success; }
    Result AddPackageName (const char* name) override       { log.push_back (std::string ("AddPackageName ") + name); return success; }
    Result SetPackageVersion (std::uint32_t version) override { log.push_back ("SetPackageVersion " + hex (version)); return success; }

    // Declared before descriptor on purpose: members are initialised in declaration order, so the
    // descriptor's reference binds to a log that is already constructed.
    Log log;
    RecordingDescriptor descriptor { log };

private:
    bool handsOutDescriptor;
};

//==============================================================================
class AaxModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // An assertion in SetUp ends only SetUp; derived fixtures must check HasFatalFailure
        // before going on.
        ASSERT_TRUE (module.isLoaded()) << "cannot load " << VORLUND_AAX_MODULE << ": " << dlerror();
    }

    AaxModule& module = AaxModule::get();
};

using Properties = std::vector<std::pair<std::uint32_t, PropertyValue>>;

// Order matters, since the vectors are compared element by element; the stem format is expected
// under both 51 and 52.
Properties expectedProperties (StemFormat format, PropertyValue nativeId, PropertyValue audioSuiteId)
{
    return { { 11, 0x4D616E75 },                 // manufacturer "Manu"
             { 12, 0x506D6365 },                 // product "Pmce"
             { 60, 1 },                          // can bypass
             { 51, static_cast<PropertyValue> (format) },
             { 52, static_cast<PropertyValue> (format) },
             { 13, nativeId },
             { 14, audioSuiteId },
             { 304, 1 },                         // multi-mono
             { 309, 1 } };                       // observes the transport
}

TEST_F (AaxModuleTest, RegistrationMakesTheEffectsCallsInOrder)
{
    RecordingCollection collection;
    // A fresh collection per test, so the log starts empty even though the module object is
    // shared.
    ASSERT_EQ (module.registerPlugin (&collection), success);

    // The package name is expected twice, just as the module adds it.
    const Log expected {
        "NewDescriptor",
        "AddName VorlundV2",
        "AddCategory 2",
        "AddProcPtr " + hex (createEffectGuiProcId),
        "AddProcPtr " + hex (createEffectProcId),
        "NewComponentDescriptor",
        "AddComponent 0",
        "NewComponentDescriptor",
        "AddComponent 1",
        "AddEffect com.Quellmark.VorlundV2 (its descriptor)",
        "SetManufacturerName Quellmark",
        "AddPackageName VorlundV2",
        "AddPackageName VorlundV2",
        "SetPackageVersion 0x30300",
    };

    EXPECT_EQ (collection.log, expected);
}

TEST_F (AaxModuleTest, DescribesMonoAndStereoWithTheirPlugInIds)
{
    RecordingCollection collection;
    ASSERT_EQ (module.registerPlugin (&collection), success);

    struct Layout { StemFormat format; PropertyValue nativeId, audioSuiteId; };
    const Layout layouts[] {
        { 0x00000001, 0x6A636262, 0x6A796262 },   // mono: "jcbb", "jybb"
        { 0x00010002, 0x6A636363, 0x6A796363 },   // stereo: "jccc", "jycc"
    };

    // Fields in context order; the meter and side-chain fields stand as placeholders.
    const Log expectedCalls {
        "AddAudioIn 0",
        "AddAudioOut 1",
        "AddAudioBufferLength 2",
        "AddDataInPort 3 4",
        "AddPrivateData 4 8",
        "AddPrivateData 5 8",
        "NewPropertyMap",
        "AddPrivateData 6 8",
        "AddProcessProc_Native",
    };

    // Checked before the loop, which indexes components by layout position.
    ASSERT_EQ (collection.descriptor.components.size(), std::size (layouts));

    for (size_t i = 0; i < std::size (layouts); ++i)
    {
        SCOPED_TRACE (i);
        const auto& component = collection.descriptor.components[i];
        EXPECT_EQ (component.calls, expectedCalls);
        ASSERT_EQ (component.properties.size(), 1u);
        EXPECT_EQ (component.properties.front().entries,
                   expectedProperties (layouts[i].format, layouts[i].nativeId, layouts[i].audioSuiteId));
        // The process procedure must be registered with the very map the component created, not
        // with a copy.
        EXPECT_EQ (component.processProperties, &component.properties.front());
        EXPECT_NE (component.processProc, nullptr);
    }
}

TEST_F (AaxModuleTest, NoDescriptorMeansNothingIsDescribed)
{
    RecordingCollection collection (false);
    // The same result is expected whether the collection hands out no descriptor or is null
    // itself; with no descriptor, NewDescriptor is the only call logged.
    EXPECT_EQ (module.registerPlugin (&collection), -20004);
    EXPECT_EQ (collection.log, Log { "NewDescriptor" });

    EXPECT_EQ (module.registerPlugin (nullptr), -20004);
}

TEST_F (AaxModuleTest, DescribingCreatesThePresetFolder)
{
    // The folder is deleted first, so finding it afterwards shows that registration created it.
    const auto presetFolder = juce::File (TemporaryHome::documentsFolder()).getChildFile ("Quellmark/Presets/VorlundV2");
    presetFolder.deleteRecursively();

    RecordingCollection collection;
    ASSERT_EQ (module.registerPlugin (&collection), success);
    EXPECT_TRUE (presetFolder.isDirectory());
}

TEST_F (AaxModuleTest, HandsOutTheRegisteredCreationFunctions)
{
    RecordingCollection collection;
    ASSERT_EQ (module.registerPlugin (&collection), success);

    // Each id must yield a non-null procedure, and the same one the module passed to AddProcPtr
    // during registration.
    for (const auto id : { createEffectProcId, createEffectGuiProcId })
    {
        void* procedure = nullptr;
        ASSERT_EQ (module.getClassFactory (id, &procedure), success);
        EXPECT_NE (procedure, nullptr);
        EXPECT_EQ (procedure, collection.descriptor.procedure (id));
    }

    // Starts non-null so the test can see that an unknown id clears the output pointer as well as
    // returning the error.
    void* procedure = &collection;
    EXPECT_EQ (module.getClassFactory (0x12345678, &procedure), errorUnknownId);
    EXPECT_EQ (procedure, nullptr);
    EXPECT_EQ (module.getClassFactory (createEffectProcId, nullptr), errorNullObject);
}

TEST_F (AaxModuleTest, SmallEntryPointsAnswer)
{
    std::uint64_t version = 0;
    EXPECT_EQ (module.getSdkVersion (&version), success);
    EXPECT_EQ (version, interfaceVersion);
    EXPECT_EQ (module.getSdkVersion (nullptr), errorNullObject);

    EXPECT_EQ (module.registerComponent(), success);

    EXPECT_EQ (module.startup(), success);
    EXPECT_EQ (module.shutdown(), success);
    // A second shutdown without a matching startup must still return success.
    EXPECT_EQ (module.shutdown(), success);  // unbalanced: ignored
}

//==============================================================================
/** One instance's context over the given channels, set up as a host sets it up. */
struct Instance
{
    // The sample count comes from the first input channel, so every channel must be that long.
    // ResetFieldData puts the effect into slot, and the context points at slot, numSamples and
    // bypass inside this object.
    Instance (Effect& effect, std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, std::int32_t bypassed)
        : numSamples (static_cast<std::int32_t> (in.front().size())), bypass (bypassed)
    {
        for (auto& channel : in)   inputs.push_back (channel.data());
        for (auto& channel : out)  outputs.push_back (channel.data());

        effect.ResetFieldData (effectField, &slot, sizeof (slot));
        context = { inputs.data(), outputs.data(), &numSamples, &bypass, &slot, nullptr, nullptr };
    }

    // The context holds pointers to this object's own members and vectors; a copy would keep
    // pointing at the source. Deleting the copy constructor also prevents an implicit move.
    Instance (const Instance&) = delete;

    // The procedure takes a begin and end pointer over an array of contexts; here the range holds
    // exactly one.
    void run (ProcessProc process)
    {
        AlgorithmContext* const instances[] { &context };
        process (instances, instances + 1);
    }

    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    std::int32_t numSamples, bypass;
    Effect* slot = nullptr;
    AlgorithmContext context {};
};

class AaxEffectTest : public AaxModuleTest
{
protected:
    void SetUp() override
    {
        AaxModuleTest::SetUp();

        // Stops when the base SetUp failed, since the module pointers would be null.
        if (HasFatalFailure())
            return;

        void* procedure = nullptr;
        ASSERT_EQ (module.getClassFactory (createEffectProcId, &procedure), success);
        // The effect is created before registering; registration is done only to get the process
        // procedure of the first component.
        effect = reinterpret_cast<CreateEffectProc> (procedure)();
        ASSERT_NE (effect, nullptr);

        ASSERT_EQ (module.registerPlugin (&collection), success);
        ASSERT_FALSE (collection.descriptor.components.empty());
        // The first component, which is mono in the order the registration test expects.
        process = collection.descriptor.components.front().processProc;
    }

    void TearDown() override
    {
        // A test that releases the effect itself sets it to null, so it is not released twice.
        if (effect != nullptr)
            effect->Release();
    }

    // The module's procedure that makes a GUI for an effect, or null when it has none.
    CreateEffectGuiProc guiProcedure()
    {
        void* procedure = nullptr;
        // Null when the factory refuses the id.
        return module.getClassFactory (createEffectGuiProcId, &procedure) == success
                   ? reinterpret_cast<CreateEffectGuiProc> (procedure)
                   : nullptr;
    }

    RecordingCollection collection;
    Effect* effect = nullptr;
    ProcessProc process = nullptr;
};

TEST_F (AaxEffectTest, ModuleStaysLoadedWhileItsObjectsLive)
{
    // A live effect keeps the module in use; only releasing it lets canUnloadNow report success.
    EXPECT_EQ (module.canUnloadNow(), stillInUse);
    effect->Release();
    effect = nullptr;
    EXPECT_EQ (module.canUnloadNow(), success);
}

TEST_F (AaxEffectTest, GuiIsMadeForAnEffectAndCountsAsLive)
{
    const auto createGui = guiProcedure();
    ASSERT_NE (createGui, nullptr);

    // Asking for a GUI without an effect must give no GUI.
    EXPECT_EQ (createGui (nullptr), nullptr);

    // The editor borrows the effect's processor, so the GUI goes first.
    auto* gui = createGui (effect);
    ASSERT_NE (gui, nullptr);
    gui->Release();
    EXPECT_EQ (module.canUnloadNow(), stillInUse);

    effect->Release();
    effect = nullptr;
    EXPECT_EQ (module.canUnloadNow(), success);
}

// A host may open a second view of an effect while the first is still open, and close them in
// either order; both views show the effect's one editor, which goes when the last view goes.
TEST_F (AaxEffectTest, TwoGuisOfOneEffectShareItsEditor)
{
    const auto createGui = guiProcedure();
    ASSERT_NE (createGui, nullptr);

    for (const bool firstGoesFirst : { true, false })
    {
        SCOPED_TRACE (firstGoesFirst ? "first released first" : "second released first");
        auto* first = createGui (effect);
        auto* second = createGui (effect);
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);

        (firstGoesFirst ? first : second)->Release();
        (firstGoesFirst ? second : first)->Release();
    }

    // The module is still whole: a new view opens and closes, and the effect goes last.
    auto* third = createGui (effect);
    ASSERT_NE (third, nullptr);
    third->Release();

    effect->Release();
    effect = nullptr;
    EXPECT_EQ (module.canUnloadNow(), success);
}

TEST_F (AaxEffectTest, TheEditorGoesWithTheLastGuiOfItsEffect)
{
    const auto createGui = guiProcedure();
    ASSERT_NE (createGui, nullptr);

    // Bytes in use from malloc, plus blocks served by mmap, from glibc's mallinfo2.
    const auto heap = [] { const auto info = mallinfo2(); return static_cast<long long> (info.uordblks + info.hblkhd); };

    // The first views fill the image cache and the toolkit's one-time state.
    for (int i = 0; i < 3; ++i)
        createGui (effect)->Release();

    // Measured after the warm-up views, so one-time allocations are not counted as the views' own.
    const auto before = heap();
    auto* first = createGui (effect);
    auto* second = createGui (effect);
    const auto twoViews = heap() - before;

    first->Release();
    const auto oneView = heap() - before;
    second->Release();
    const auto noView = heap() - before;

    // The second view adds nothing of its own, and closing the last one frees the editor (an
    // editor kept until the effect goes, or never deleted, keeps about all of twoViews).
    ASSERT_GT (twoViews, 0);
    // With twoViews of 1,000,000 bytes, oneView must stay above 500,000 (the editor is still held)
    // and noView must fall below 250,000 (the editor was freed).
    EXPECT_GT (oneView, twoViews / 2) << "the editor went while a view still showed it";
    EXPECT_LT (noView, twoViews / 4) << noView << " bytes kept after the last view; the views held " << twoViews;
}

TEST_F (AaxEffectTest, UnpreparedEffectPassesTheInputThrough)
{
    std::vector<std::vector<float>> in { { 0.1f, -0.2f }, { 0.5f, -0.6f } };
    std::vector<std::vector<float>> out (2, std::vector<float> (2, 9.0f));
    // Outputs start at 9.0, so any sample the effect leaves unwritten fails the comparison.
    Instance (*effect, in, out, 0).run (process);
    EXPECT_EQ (out, in);
}

TEST_F (AaxEffectTest, ResetFieldDataPutsTheEffectInItsSlotOnly)
{
    Effect* slot = nullptr;
    EXPECT_EQ (effect->ResetFieldData (effectField, &slot, sizeof (slot)), success);
    EXPECT_EQ (slot, effect);

    // Starts non-zero so the test can see that a field other than the effect's slot is cleared to
    // zero.
    std::uintptr_t other = 0xFFFF;
    EXPECT_EQ (effect->ResetFieldData (meterTapsField, &other, sizeof (other)), success);
    EXPECT_EQ (other, 0u);

    EXPECT_EQ (effect->ResetFieldData (effectField, nullptr, sizeof (slot)), errorNullObject);
}

TEST_F (AaxEffectTest, PrepareAcceptsOnlyTheDescribedLayouts)
{
    struct Case { StemFormat input, output; Result expected; };
    const Case cases[] {
        { 0x00000001, 0x00000001, success },
        { 0x00010002, 0x00010002, success },
        { 0x00000001, 0x00010002, errorBadLayout },
        { 0x00010002, 0x00000001, errorBadLayout },
        { 0x00060006, 0x00060006, errorBadLayout },   // 5.1
        { 0x7FFF0002, 0x7FFF0002, errorBadLayout },   // no such format
    };

    for (const auto& c : cases)
        EXPECT_EQ (effect->Prepare (c.input, c.output, 48000.0, 64), c.expected) << hex (c.input) << " -> " << hex (c.output);

    // A sample rate of zero and a block length of zero are refused with the same result as a bad
    // layout.
    EXPECT_EQ (effect->Prepare (0x00010002, 0x00010002, 0.0, 64), errorBadLayout);
    EXPECT_EQ (effect->Prepare (0x00010002, 0x00010002, 48000.0, 0), errorBadLayout);
}

// Runs one long stretch of noise through the effect in host blocks of the given length and
// returns what came out, channel by channel.
std::vector<std::vector<float>> runStream (Effect& effect, ProcessProc process, const std::vector<std::vector<float>>& stream,
                                           int blockLength, std::int32_t bypassed)
{
    // Splits the stream into blocks of blockLength and a shorter last one, e.g. 700 samples at 64
    // gives ten blocks of 64 and one of 60. Each block gets a new Instance, but the effect keeps
    // its state across blocks.
    std::vector<std::vector<float>> result (stream.size(), std::vector<float> (stream.front().size()));

    for (size_t start = 0; start < stream.front().size(); start += static_cast<size_t> (blockLength))
    {
        const auto length = std::min (static_cast<size_t> (blockLength), stream.front().size() - start);
        // Each output block is filled with 9.0, so an unwritten sample shows in the result.
        std::vector<std::vector<float>> in, out (stream.size(), std::vector<float> (length, 9.0f));

        for (const auto& channel : stream)
            in.emplace_back (channel.begin() + static_cast<std::ptrdiff_t> (start),
                             channel.begin() + static_cast<std::ptrdiff_t> (start + length));

        Instance (effect, in, out, bypassed).run (process);

        for (size_t ch = 0; ch < stream.size(); ++ch)
            std::copy (out[ch].begin(), out[ch].end(), result[ch].begin() + static_cast<std::ptrdiff_t> (start));
    }

    return result;
}

// Seeded, so the same seed gives the same samples on every run; each sample lies in [-0.5, 0.5).
std::vector<std::vector<float>> noiseStream (int numSamples, int seed)
{
    juce::Random random (seed);
    std::vector<std::vector<float>> stream (2, std::vector<float> (static_cast<size_t> (numSamples)));

    for (auto& channel : stream)
        for (auto& sample : channel)
            sample = random.nextFloat() - 0.5f;

    return stream;
}

// Samples of output that are not the input exactly delay samples earlier (silence before it began).
int samplesNotDelayedBy (const std::vector<std::vector<float>>& in, const std::vector<std::vector<float>>& out, int delay)
{
    int wrong = 0;

    for (size_t ch = 0; ch < in.size(); ++ch)
        for (size_t i = 0; i < in[ch].size(); ++i)
            wrong += out[ch][i] != (static_cast<int> (i) >= delay ? in[ch][i - static_cast<size_t> (delay)] : 0.0f) ? 1 : 0;

    return wrong;
}

// A host compensates the effect's reported latency; bypassing it must not move the track in time,
// so the bypassed input leaves as late as that latency at every oversampling setting.
TEST_F (AaxEffectTest, BypassDelaysTheInputByTheReportedLatency)
{
    const auto stream = noiseStream (700, 3);
    std::vector<std::int32_t> latencies;

    // The four steps of "os" are set as normalized values 0, 1/3, 2/3 and 1.
    for (int os = 0; os < 4; ++os)
    {
        SCOPED_TRACE ("os index " + std::to_string (os));
        ASSERT_EQ (effect->SetParameterNormalizedValue ("os", os / 3.0), success);
        ASSERT_EQ (effect->Prepare (0x00010002, 0x00010002, 48000.0, 64), success);

        std::int32_t latency = -1;
        ASSERT_EQ (effect->GetSignalLatency (&latency), success);
        latencies.push_back (latency);

        // Bypass is set, so the whole output must be the input shifted by the latency reported for
        // this setting.
        EXPECT_EQ (samplesNotDelayedBy (stream, runStream (*effect, process, stream, 64, 1), latency), 0);
    }

    EXPECT_GT (latencies.front(), 0);
    EXPECT_GT (latencies.back(), latencies.front()) << "oversampling adds the filters' latency";

    // A change made while bypassed is reported after the next call, and the delay follows it there.
    ASSERT_EQ (effect->SetParameterNormalizedValue ("os", 0.0), success);
    // Read before any process call: the latency still reported must be that of the last setting.
    std::int32_t latency = -1;
    ASSERT_EQ (effect->GetSignalLatency (&latency), success);
    EXPECT_EQ (latency, latencies.back()) << "before the next call";

    const auto out = runStream (*effect, process, stream, 64, 1);
    ASSERT_EQ (effect->GetSignalLatency (&latency), success);
    EXPECT_EQ (latency, latencies.front());

    // The line kept listening, so the earlier stream's last samples lead the new one in.
    for (size_t ch = 0; ch < stream.size(); ++ch)
        for (size_t i = static_cast<size_t> (latency); i < stream[ch].size(); ++i)
            ASSERT_EQ (out[ch][i], stream[ch][i - static_cast<size_t> (latency)]) << "channel " << ch << ", sample " << i;
}

TEST_F (AaxEffectTest, SetsParametersByTheirIds)
{
    EXPECT_EQ (effect->SetParameterNormalizedValue ("knob1", 0.5), success);
    // Out-of-range values are held to the range and still accepted; NaN is refused with the same
    // result as a bad layout.
    EXPECT_EQ (effect->SetParameterNormalizedValue ("knob1", 7.0), success);   // held to 1
    EXPECT_EQ (effect->SetParameterNormalizedValue ("no such id", 0.5), errorUnknownId);
    EXPECT_EQ (effect->SetParameterNormalizedValue ("knob1", std::nan ("")), errorBadLayout);
    EXPECT_EQ (effect->SetParameterNormalizedValue (nullptr, 0.5), errorNullObject);
    EXPECT_EQ (effect->GetSignalLatency (nullptr), errorNullObject);
}

TEST_F (AaxEffectTest, ProcessesBlocksLongerThanPreparedWithoutAllocating)
{
    // Prepared for blocks of 4 and then given 11 samples, so the effect must handle blocks longer
    // than it prepared for.
    ASSERT_EQ (effect->Prepare (0x00010002, 0x00010002, 48000.0, 4), success);

    std::vector<std::vector<float>> in (2, std::vector<float> (11));
    std::vector<std::vector<float>> out (2, std::vector<float> (11, 9.0f));

    for (auto& channel : in)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.25f * std::sin (0.3f * static_cast<float> (i));

    Instance instance (*effect, in, out, 0);
    // The first run stays outside the counter, so work done once on the first block is not
    // counted.
    instance.run (process);  // settles anything a first block does

    size_t allocations = 0;
    {
        const AllocationCounter counter;
        instance.run (process);
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);

    // Outputs started at 9.0, so the bound of 8.0 also catches any sample left unwritten, besides
    // values that are not finite.
    for (const auto& channel : out)
        for (const auto sample : channel)
            EXPECT_TRUE (std::isfinite (sample) && std::abs (sample) < 8.0f) << sample;
}

} // namespace
