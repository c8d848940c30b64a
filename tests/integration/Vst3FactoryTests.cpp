/*
 * Loads the built VST3 bundle with dlopen once per test binary and drives it the way a host would,
 * through its exported entry points and the SDK's factory, component and controller interfaces.
 * Vst3Module owns the library handle and the GetPluginFactory pointer. Factory and Released each
 * hold one reference and drop it on scope exit, so every test leaves the reference counts it
 * created at zero. The expectedClasses table fixes the order, categories and IDs the factory must
 * report, and classIdAt turns an entry back into an FUID for createInstance. CapturingStream plays
 * the host's stream so the compatibility JSON can be recorded, refused or cut short.
 */
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "plugin/vst3/Vst3Sdk.h"

// The SDK headers trip these warnings; wrapping only the includes keeps the checks on for the test
// code around them.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The plug-in-compatibility interface as a host declares it. It lives outside the anonymous
// namespace: the compiler may otherwise conclude that no object can implement it and bind the
// call to the pure declaration.
namespace host
{
// The vtable must match the module's implementation, because the tests call getCompatibilityJSON
// through a raw pointer obtained from createInstance with pluginCompatibilityIid.
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    // The tests expect kResultTrue only when the whole text reached the stream, a different result
    // for a refused or short write, and kInvalidArgument for a null stream.
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
};
} // namespace host

// Everything here reaches the module only through its exported entry points and the SDK's
// interfaces, as a host does; nothing is taken from the plug-in's own sources.
namespace
{
using namespace Steinberg;
using host::IPluginCompatibility;

// Used twice: createInstance must hand out this interface for the compatibility class, and the
// factory object itself must refuse it.
const TUID pluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

using ModuleEntryProc = bool (*) (void*);

/** The built bundle, loaded once for the whole test binary and kept loaded. */
class Vst3Module
{
public:
    // A function-local static, so the bundle is opened on first use, and C++ runs that
    // initialisation once even when several threads reach it together, as in the threads test.
    static Vst3Module& get()
    {
        static Vst3Module module;
        return module;
    }

    // Each call goes to GetPluginFactory again; the tests expect a new object carrying one
    // reference that the caller must release. Null when the bundle or its entry point was not
    // found.
    IPluginFactory* newFactory() const    { return getFactory != nullptr ? getFactory() : nullptr; }
    // Loaded means the factory entry point resolved, which needs dlopen to have succeeded as well.
    bool isLoaded() const                 { return getFactory != nullptr; }
    // Lets the export test probe names directly; null when the bundle did not open or the name is
    // not exported.
    void* symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

private:
    // RTLD_NOW resolves every symbol at open, so an unresolved one fails here instead of midway
    // through a test; RTLD_LOCAL keeps the bundle's symbols out of the global namespace.
    // ModuleEntry runs with the handle before GetPluginFactory is looked up.
    Vst3Module()
        : handle (dlopen (VORLUND_VST3_MODULE, RTLD_NOW | RTLD_LOCAL))
    {
        // The factory pointer stays null, which isLoaded reports and SetUp turns into a fatal
        // failure carrying dlerror's text.
        if (handle == nullptr)
            return;

        // Without ModuleEntry the factory is still looked up; the export test reports its absence
        // separately.
        if (auto* entry = reinterpret_cast<ModuleEntryProc> (dlsym (handle, "ModuleEntry")))
            entry (handle);

        getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));
    }

    // Never closed, so interfaces handed out by the module stay usable until the process exits.
    void* handle = nullptr;
    GetFactoryProc getFactory = nullptr;
};

/** Owns one reference to a factory and offers its three interface versions. */
struct Factory
{
    // Takes the one reference GetPluginFactory returns; it may be null, which each test asserts
    // against before use.
    Factory() : factory (Vst3Module::get().newFactory()) {}
    ~Factory()          { if (factory != nullptr) factory->release(); }

    // A successful queryInterface adds a reference that the caller then owns, usually through
    // Released; on any failure the result is null, whatever the factory wrote into object.
    template <typename Interface>
    Interface* as (const TUID iid) const
    {
        void* object = nullptr;
        return factory != nullptr && factory->queryInterface (iid, &object) == kResultOk
                   ? static_cast<Interface*> (object) : nullptr;
    }

    IPluginFactory* factory;
};

// Holds a pointer that already carries one reference and releases it once on destruction; a null
// pointer is accepted and ignored.
template <typename Interface>
struct Released
{
    explicit Released (Interface* i) : object (i) {}
    ~Released() { if (object != nullptr) object->release(); }
    Interface* operator->() const { return object; }
    Interface* object;
};

// FUID::toString writes 32 hex digits and a terminator, hence 33 bytes; the text is compared with
// stringForm in the expected table.
std::string fuidString (const TUID id)
{
    char text[33] {};
    FUID::fromTUID (id).toString (text);
    return text;
}

// The SDK's char16 is reinterpreted as JUCE's UTF-16 unit, which needs both to be 16 bits wide;
// the input must be null-terminated, as the String128 fields are.
std::string toUtf8 (const char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))).toStdString();
}

// True when the array holds a terminator and every byte from the first one to the end is zero. For
// char[6], "ab" then four zeros passes, "ab\0x\0\0" fails, and six letters with no terminator
// fail.
template <size_t size>
bool zeroPaddedAfterText (const char (&field)[size])
{
    const auto* end = std::find (field, field + size, '\0');
    return end != field + size && std::all_of (end, field + size, [] (char c) { return c == 0; });
}

/** An IBStream that keeps what is written to it, or refuses part of it. */
class CapturingStream final : public IBStream
{
public:
    // keepAll records everything; refuse reports zero bytes and kResultFalse; keepHalf reports
    // success but keeps numBytes / 2, so a 101-byte write keeps 50 and says 50, which a careful
    // writer can notice.
    enum class Mode { keepAll, refuse, keepHalf };

    explicit CapturingStream (Mode m = Mode::keepAll) : mode (m) {}

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (mode == Mode::refuse)
        {
            if (numBytesWritten != nullptr)
                *numBytesWritten = 0;

            return kResultFalse;
        }

        const auto kept = mode == Mode::keepHalf ? numBytes / 2 : numBytes;
        bytes.append (static_cast<const char*> (buffer), static_cast<size_t> (kept));

        if (numBytesWritten != nullptr)
            *numBytesWritten = kept;

        return kResultOk;
    }

    tresult PLUGIN_API read (void*, int32, int32*) override       { return kNotImplemented; }
    tresult PLUGIN_API seek (int64, int32, int64*) override        { return kNotImplemented; }
    tresult PLUGIN_API tell (int64*) override                      { return kNotImplemented; }
    tresult PLUGIN_API queryInterface (const TUID, void**) override { return kNoInterface; }
    // The stream lives on the test's stack, so counting is switched off: both calls report 1 and
    // release never deletes it.
    uint32 PLUGIN_API addRef() override                            { return 1; }
    uint32 PLUGIN_API release() override                           { return 1; }

    // Public so a test can parse exactly what was written, in write order.
    std::string bytes;

private:
    Mode mode;
};

//==============================================================================
struct ExpectedClass
{
    const char* category;
    // The four 32-bit words in the order FUID's constructor takes them; stringForm is the same
    // words as hex text.
    uint32 words[4];
    const char* stringForm;
    const char* subCategories;
};

// On Linux the SDK lays a class ID's four words out big-endian, so its string form reads them in order.
const ExpectedClass expectedClasses[] {
    { "Plugin Compatibility Class", { 0xABCDEF01, 0xC0DEF00D, 0x4D616E75, 0x506D6365 }, "ABCDEF01C0DEF00D4D616E75506D6365", "" },
    { "Audio Module Class",         { 0xABCDEF01, 0x9182FAEB, 0x4D616E75, 0x506D6365 }, "ABCDEF019182FAEB4D616E75506D6365", "Fx" },
    { "Component Controller Class", { 0xABCDEF01, 0x1234ABCD, 0x4D616E75, 0x506D6365 }, "ABCDEF011234ABCD4D616E75506D6365", "Fx" },
};

// Positions in expectedClasses, which are also the class indices the factory must use.
constexpr int compatibilityIndex = 0;
constexpr int componentIndex = 1;
constexpr int controllerIndex = 2;

// Rebuilds the class ID from its words so createInstance can be asked for a listed class by index.
FUID classIdAt (int index)
{
    const auto& words = expectedClasses[index].words;
    return FUID (words[0], words[1], words[2], words[3]);
}

class Vst3Factory : public testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test calls through a null
    // factory when the bundle did not load.
    void SetUp() override
    {
        ASSERT_TRUE (Vst3Module::get().isLoaded()) << "cannot load " << VORLUND_VST3_MODULE << ": " << dlerror();
    }
};

//==============================================================================
TEST_F (Vst3Factory, ExportsOnlyTheVst3EntryPoints)
{
    // JUCE's own factory symbol must not be visible, so a host finds only the three standard VST3
    // entry points.
    auto& module = Vst3Module::get();
    EXPECT_NE (module.symbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (module.symbol ("ModuleEntry"), nullptr);
    EXPECT_NE (module.symbol ("ModuleExit"), nullptr);
    EXPECT_EQ (module.symbol ("JuceGetPluginFactory"), nullptr);
}

TEST_F (Vst3Factory, EveryCallMakesANewFactoryHoldingOneReference)
{
    // Two calls must yield two distinct objects, each starting with a count of one.
    auto* first = Vst3Module::get().newFactory();
    auto* second = Vst3Module::get().newFactory();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);

    for (auto* factory : { first, second })
    {
        EXPECT_EQ (factory->countClasses(), 3);

        // One reference from the call: a second comes and goes, the last one ends it.
        EXPECT_EQ (factory->addRef(), 2u);
        EXPECT_EQ (factory->release(), 1u);
    }

    // Both factories describe the same maker, so their info must match byte for byte, unused tails
    // of the text fields included.
    PFactoryInfo firstInfo, secondInfo;
    ASSERT_EQ (first->getFactoryInfo (&firstInfo), kResultOk);
    ASSERT_EQ (second->getFactoryInfo (&secondInfo), kResultOk);
    EXPECT_EQ (std::memcmp (&firstInfo, &secondInfo, sizeof (PFactoryInfo)), 0);

    // Dropping the reference from the call brings each count to zero, the last release of that
    // object.
    EXPECT_EQ (first->release(), 0u);
    EXPECT_EQ (second->release(), 0u);
}

TEST_F (Vst3Factory, AnswersAllThreeFactoryInterfaces)
{
    Factory f;
    ASSERT_NE (f.factory, nullptr);

    // FUnknown is listed too: a factory answering the three factory versions must also answer the
    // base interface.
    for (const auto* iid : { IPluginFactory::iid.toTUID(), IPluginFactory2::iid.toTUID(),
                             IPluginFactory3::iid.toTUID(), FUnknown::iid.toTUID() })
    {
        Released<FUnknown> queried (f.as<FUnknown> (iid));
        EXPECT_NE (queried.object, nullptr);
    }

    // object starts non-null so the test can see a refused query write null instead of leaving the
    // old value.
    void* object = &f;
    EXPECT_EQ (f.factory->queryInterface (pluginCompatibilityIid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);
}

TEST_F (Vst3Factory, FactoryInfoNamesTheMaker)
{
    Factory f;
    ASSERT_NE (f.factory, nullptr);

    PFactoryInfo info;
    // Pre-filling with 0x7F means any byte getFactoryInfo leaves unwritten fails the padding
    // checks below.
    std::memset (static_cast<void*> (&info), 0x7F, sizeof (info));
    ASSERT_EQ (f.factory->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Quellmark");
    EXPECT_STREQ (info.url, JucePlugin_ManufacturerWebsite);
    EXPECT_TRUE (juce::String (info.url).startsWith ("https://"));
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
    EXPECT_TRUE (zeroPaddedAfterText (info.vendor));
    EXPECT_TRUE (zeroPaddedAfterText (info.url));
    EXPECT_TRUE (zeroPaddedAfterText (info.email));

    // A null destination must be refused rather than written through.
    EXPECT_EQ (f.factory->getFactoryInfo (nullptr), kInvalidArgument);
}

TEST_F (Vst3Factory, ClassesComeInOrderWithTheirIdentity)
{
    Factory f;
    // Each version's getter is asked for the same index so the three views of one class can be
    // compared field by field.
    Released<IPluginFactory2> factory2 (f.as<IPluginFactory2> (IPluginFactory2::iid));
    Released<IPluginFactory3> factory3 (f.as<IPluginFactory3> (IPluginFactory3::iid));
    ASSERT_NE (factory2.object, nullptr);
    ASSERT_NE (factory3.object, nullptr);
    ASSERT_EQ (f.factory->countClasses(), 3);

    for (int index = 0; index < 3; ++index)
    {
        SCOPED_TRACE (index);
        const auto& expected = expectedClasses[index];

        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        ASSERT_EQ (f.factory->getClassInfo (index, &info), kResultOk);
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);

        // The ID is checked word by word and as text, and all three info structs must carry the
        // same 16 bytes.
        const auto id = FUID::fromTUID (info2.cid);
        EXPECT_EQ (id.getLong1(), expected.words[0]);
        EXPECT_EQ (id.getLong2(), expected.words[1]);
        EXPECT_EQ (id.getLong3(), expected.words[2]);
        EXPECT_EQ (id.getLong4(), expected.words[3]);
        EXPECT_EQ (fuidString (info2.cid), expected.stringForm);
        EXPECT_EQ (std::memcmp (info.cid, info2.cid, sizeof (TUID)), 0);
        EXPECT_EQ (std::memcmp (infoW.cid, info2.cid, sizeof (TUID)), 0);

        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (infoW.category, expected.category);
        EXPECT_STREQ (info.name, "VorlundV2");
        EXPECT_STREQ (info2.name, "VorlundV2");
        EXPECT_EQ (toUtf8 (infoW.name), "VorlundV2");

        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, expected.subCategories);
        EXPECT_STREQ (infoW.subCategories, expected.subCategories);
        EXPECT_STREQ (info2.vendor, "Quellmark");
        EXPECT_EQ (toUtf8 (infoW.vendor), "Quellmark");
        EXPECT_STREQ (info2.version, "3.3");
        EXPECT_EQ (toUtf8 (infoW.version), "3.3");

        // The SDK that JUCE 7.0.5 bundles names itself; the module reports what it was built with.
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);
        // The fixed text pins the bundled SDK as well, which the comparison with kVstVersionString
        // alone would let change unnoticed.
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.2");
        EXPECT_EQ (toUtf8 (infoW.sdkVersion), kVstVersionString);
    }
}

TEST_F (Vst3Factory, RefusesClassIndicesOutsideTheTable)
{
    Factory f;
    Released<IPluginFactory3> factory3 (f.as<IPluginFactory3> (IPluginFactory3::iid));
    ASSERT_NE (factory3.object, nullptr);

    // Both edges of the valid range 0 to 2 plus a far value; every getter, including the two
    // IPluginFactory3 inherits, must refuse them.
    for (const int index : { -1, 3, 1000 })
    {
        SCOPED_TRACE (index);
        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        EXPECT_EQ (factory3->getClassInfo (index, &info), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfo2 (index, &info2), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfoUnicode (index, &infoW), kInvalidArgument);
    }

    // A valid index with a null destination is refused the same way.
    EXPECT_EQ (factory3->getClassInfo (0, nullptr), kInvalidArgument);
    EXPECT_EQ (factory3->getClassInfo2 (0, nullptr), kInvalidArgument);
    EXPECT_EQ (factory3->getClassInfoUnicode (0, nullptr), kInvalidArgument);
}

TEST_F (Vst3Factory, CreatesTheComponentThatNamesTheListedController)
{
    Factory f;
    ASSERT_NE (f.factory, nullptr);

    const auto componentId = classIdAt (componentIndex);
    void* object = nullptr;
    // The audio component is created from the second listed class and asked for IComponent
    // directly.
    ASSERT_EQ (f.factory->createInstance (componentId.toTUID(), Vst::IComponent_iid, &object), kResultOk);
    Released<Vst::IComponent> component (static_cast<Vst::IComponent*> (object));

    // The component is JUCE's: the controller it names must be the class the factory lists third.
    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultTrue);
    EXPECT_EQ (fuidString (controllerId), expectedClasses[controllerIndex].stringForm);

    // The component must also be an audio processor; the reference that query added is released at
    // once.
    void* audioProcessor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor_iid, &audioProcessor), kResultOk);
    static_cast<Vst::IAudioProcessor*> (audioProcessor)->release();
}

TEST_F (Vst3Factory, CreatesTheController)
{
    Factory f;
    ASSERT_NE (f.factory, nullptr);

    void* object = nullptr;
    // The third listed class must create an edit controller.
    ASSERT_EQ (f.factory->createInstance (classIdAt (controllerIndex).toTUID(), Vst::IEditController_iid, &object), kResultOk);
    Released<Vst::IEditController> controller (static_cast<Vst::IEditController*> (object));
    EXPECT_NE (controller.object, nullptr);
}

TEST_F (Vst3Factory, TheOneProgramCarriesTheDefaultPresetsName)
{
    Factory f;
    ASSERT_NE (f.factory, nullptr);

    void* object = nullptr;
    ASSERT_EQ (f.factory->createInstance (classIdAt (componentIndex).toTUID(), Vst::IComponent_iid, &object), kResultOk);
    Released<Vst::IComponent> component (static_cast<Vst::IComponent*> (object));
    ASSERT_EQ (f.factory->createInstance (classIdAt (controllerIndex).toTUID(), Vst::IEditController_iid, &object), kResultOk);
    Released<Vst::IEditController> controller (static_cast<Vst::IEditController*> (object));

    // Both halves are initialised without a host context; terminate at the end undoes this before
    // Released drops the references.
    ASSERT_EQ (component->initialize (nullptr), kResultOk);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);

    // A host connects the two halves, as it does before asking the controller anything.
    void* componentPoint = nullptr;
    void* controllerPoint = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IConnectionPoint_iid, &componentPoint), kResultOk);
    ASSERT_EQ (controller->queryInterface (Vst::IConnectionPoint_iid, &controllerPoint), kResultOk);
    Released<Vst::IConnectionPoint> componentConnection (static_cast<Vst::IConnectionPoint*> (componentPoint));
    Released<Vst::IConnectionPoint> controllerConnection (static_cast<Vst::IConnectionPoint*> (controllerPoint));
    componentConnection->connect (controllerConnection.object);
    controllerConnection->connect (componentConnection.object);

    void* units = nullptr;
    // Program lists and names come from the controller's IUnitInfo.
    ASSERT_EQ (controller->queryInterface (Vst::IUnitInfo_iid, &units), kResultOk);
    Released<Vst::IUnitInfo> unitInfo (static_cast<Vst::IUnitInfo*> (units));

    // One list holding one program; getProgramName takes the list's id, not its index, and fills a
    // UTF-16 String128.
    ASSERT_EQ (unitInfo->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (unitInfo->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 name {};
    ASSERT_EQ (unitInfo->getProgramName (list.id, 0, name), kResultTrue);
    EXPECT_EQ (toUtf8 (name), "Default");

    // Teardown runs in the reverse order of setup: disconnect both directions, then terminate
    // controller and component.
    controllerConnection->disconnect (componentConnection.object);
    componentConnection->disconnect (controllerConnection.object);
    controller->terminate();
    component->terminate();
}

TEST_F (Vst3Factory, RefusesUnknownClassesAndMissingArguments)
{
    Factory f;
    ASSERT_NE (f.factory, nullptr);

    // Shares words one, three and four with the listed classes, so only a comparison of all 16
    // bytes tells it apart from them.
    const TUID unknown = INLINE_UID (0xABCDEF01, 0x12345678, 0x4D616E75, 0x506D6365);
    // Non-null at the start, so the check below shows the refusal writes null into it.
    void* object = &f;
    EXPECT_EQ (f.factory->createInstance (unknown, FUnknown_iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);

    // Each null argument in turn, with the others valid, must give kInvalidArgument.
    EXPECT_EQ (f.factory->createInstance (classIdAt (compatibilityIndex).toTUID(), FUnknown_iid, nullptr), kInvalidArgument);
    EXPECT_EQ (f.factory->createInstance (nullptr, FUnknown_iid, &object), kInvalidArgument);
    EXPECT_EQ (f.factory->createInstance (classIdAt (compatibilityIndex).toTUID(), nullptr, &object), kInvalidArgument);

    // The compatibility class offers no component interface.
    EXPECT_EQ (f.factory->createInstance (classIdAt (compatibilityIndex).toTUID(), Vst::IComponent_iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);
}

//==============================================================================
class CompatibilityClass : public Vst3Factory
{
protected:
    // HasFatalFailure stops here when the base SetUp found no bundle, so createInstance is never
    // called through the null factory f then holds.
    void SetUp() override
    {
        Vst3Factory::SetUp();

        if (HasFatalFailure())
            return;

        void* object = nullptr;
        // TearDown releases the one reference createInstance hands back.
        ASSERT_EQ (f.factory->createInstance (classIdAt (compatibilityIndex).toTUID(), pluginCompatibilityIid, &object), kResultOk);
        compatibility = static_cast<IPluginCompatibility*> (object);
    }

    // compatibility stays null when SetUp stopped early, so nothing is released then.
    void TearDown() override
    {
        if (compatibility != nullptr)
            compatibility->release();
    }

    // Keeps a factory reference for the whole test, beyond TearDown's release of the instance.
    Factory f;
    IPluginCompatibility* compatibility = nullptr;
};

TEST_F (CompatibilityClass, JsonMapsTheComponentOntoItself)
{
    CapturingStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultTrue);

    // The bytes must be valid UTF-8 before parsing, so bad bytes fail here instead of passing
    // through a lenient parser.
    ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (stream.bytes.data(), static_cast<int> (stream.bytes.size())));

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (stream.bytes.data(), static_cast<int> (stream.bytes.size())), parsed).wasOk())
        << stream.bytes;

    // The JSON must be one entry whose New ID and single Old ID both name the audio component, in
    // fuidString's 32-digit form.
    const auto componentId = juce::String (expectedClasses[componentIndex].stringForm);
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 1);

    const auto& entry = parsed[0];
    ASSERT_NE (entry.getDynamicObject(), nullptr);
    // Exactly two properties: New and Old, nothing else.
    EXPECT_EQ (entry.getDynamicObject()->getProperties().size(), 2);
    EXPECT_EQ (entry["New"].toString(), componentId);
    ASSERT_TRUE (entry["Old"].isArray());
    ASSERT_EQ (entry["Old"].size(), 1);
    EXPECT_EQ (entry["Old"][0].toString(), componentId);
}

TEST_F (CompatibilityClass, StreamThatTakesTooLittleIsNotASuccess)
{
    // Neither a refused write nor one that kept half may be reported as kResultTrue.
    for (const auto mode : { CapturingStream::Mode::refuse, CapturingStream::Mode::keepHalf })
    {
        CapturingStream stream (mode);
        EXPECT_NE (compatibility->getCompatibilityJSON (&stream), kResultTrue);
    }

    EXPECT_EQ (compatibility->getCompatibilityJSON (nullptr), kInvalidArgument);
}

TEST_F (CompatibilityClass, AnswersOnlyItsOwnInterfaces)
{
    void* object = nullptr;
    // The reference queryInterface added is released at once.
    ASSERT_EQ (compatibility->queryInterface (FUnknown_iid, &object), kResultOk);
    static_cast<FUnknown*> (object)->release();

    // object still holds the pointer released above; the refusal must overwrite it with null.
    EXPECT_EQ (compatibility->queryInterface (IPluginFactory_iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);
}

//==============================================================================
TEST_F (Vst3Factory, FactoriesComeAndGoOnManyThreadsAtOnce)
{
    // 8 threads × 200 rounds = 1600 factories made and released concurrently; misses are counted
    // in an atomic and checked once after every thread has joined.
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&failures]
        {
            for (int i = 0; i < 200; ++i)
            {
                auto* factory = Vst3Module::get().newFactory();
                PClassInfo info;

                // A null factory, a wrong class count or a wrong category at the component's index
                // each count as one failure.
                if (factory == nullptr || factory->countClasses() != 3
                    || factory->getClassInfo (componentIndex, &info) != kResultOk
                    || std::string (info.category) != "Audio Module Class")
                    ++failures;

                // Released after a failure too, so every factory's count ends at zero.
                if (factory != nullptr)
                    factory->release();
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
}

} // namespace
