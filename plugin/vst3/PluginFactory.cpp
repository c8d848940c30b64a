/*
 * Sets up the module's VST3 factory front. Each GetPluginFactory call creates a PluginFactory,
 * whose constructor takes one IPluginFactory3 reference to JUCE's renamed factory under a lock,
 * and whose destructor gives it back under the same lock. The three classes are described from
 * records built once and shared by every factory. createInstance makes the compatibility class
 * itself and passes the audio component and edit controller IDs on to JUCE's factory.
 */
#include "plugin/vst3/PluginFactory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "plugin/vst3/ClassIds.h"
#include "plugin/vst3/PluginCompatibility.h"

// JUCE's VST3 client is compiled with its entry point renamed to this, so that the module's
// exported GetPluginFactory is the one below.
extern "C" Steinberg::IPluginFactory* PLUGIN_API JuceGetPluginFactory();

// The same default as JUCE's client: effects offer no simple mode.
#ifndef JucePlugin_Vst3ComponentFlags
 #if JucePlugin_IsSynth
  #define JucePlugin_Vst3ComponentFlags Steinberg::Vst::kSimpleModeSupported
 #else
  #define JucePlugin_Vst3ComponentFlags 0
 #endif
#endif

namespace vorlund
{
namespace
{
    // Fills a fixed-width SDK text field and always terminates it. The SDK's own helpers can
    // leave a full field unterminated or write one past its end.
    template <typename Char, size_t size>
    void copyText (Char (&field)[size], const char* text)
    {
        size_t length = 0;

        // The loop stops one short of the field, so the last slot is always free: with size 4 and
        // "abcdef" it copies "abc" and index 3 becomes zero. Going through unsigned char keeps
        // bytes above 127 from turning negative when widened for the Unicode fields.
        for (; length + 1 < size && text[length] != 0; ++length)
            field[length] = static_cast<Char> (static_cast<unsigned char> (text[length]));

        // Zeroes everything after the text, so a short name leaves no stale bytes behind it.
        std::fill (field + length, field + size, Char {});
    }

    // Both forms are built up front, so getClassInfo2 and getClassInfoUnicode return a copy of a
    // record, and getClassInfo takes its fields from info.
    struct ClassRecord
    {
        Steinberg::PClassInfo2 info;
        Steinberg::PClassInfoW unicodeInfo;
    };

    // One template serves the char fields of PClassInfo2 and the wider fields of PClassInfoW,
    // because copyText converts each byte to the field's character type.
    template <typename Info>
    void describeClass (Info& info, const Steinberg::TUID classId, const char* category, const char* subCategories)
    {
        std::memcpy (info.cid, classId, sizeof (Steinberg::TUID));
        info.cardinality = Steinberg::PClassInfo::kManyInstances;
        copyText (info.category, category);
        copyText (info.name, JucePlugin_Name);
        info.classFlags = JucePlugin_Vst3ComponentFlags;
        copyText (info.subCategories, subCategories);
        copyText (info.vendor, JucePlugin_Manufacturer);
        copyText (info.version, JucePlugin_VersionString);
        copyText (info.sdkVersion, kVstVersionString);
    }

    ClassRecord makeRecord (const Steinberg::TUID classId, const char* category, const char* subCategories)
    {
        ClassRecord record {};
        describeClass (record.info, classId, category, subCategories);
        describeClass (record.unicodeInfo, classId, category, subCategories);
        return record;
    }

    // The order here must match the records array below. numClasses (3) is also what countClasses
    // reports.
    enum ClassIndex { compatibilityClass, audioComponentClass, editControllerClass, numClasses };

    // Built once per module, on first use; C++ makes the initialisation thread-safe.
    const std::array<ClassRecord, numClasses>& classRecords()
    {
        static const std::array<ClassRecord, numClasses> records {
            makeRecord (classIds::compatibility,  pluginCompatibilityClassCategory, ""),
            makeRecord (classIds::audioComponent, kVstAudioEffectClass,              JucePlugin_Vst3Category),
            makeRecord (classIds::editController, kVstComponentControllerClass,      JucePlugin_Vst3Category)
        };

        return records;
    }

    // An index outside 0..2 gives nullptr, which every getClassInfo variant turns into
    // kInvalidArgument.
    const ClassRecord* findRecord (Steinberg::int32 index)
    {
        if (index < 0 || index >= numClasses)
            return nullptr;

        return &classRecords()[static_cast<size_t> (index)];
    }

    // JUCE's factory is one shared object that unregisters itself when its last reference goes.
    // Taking and dropping references under one lock keeps a release on one thread from racing
    // a new GetPluginFactory on another.
    std::mutex juceFactoryLock;

    // JuceGetPluginFactory hands back one reference. A successful query adds a second as
    // IPluginFactory3, and the first is then dropped, so exactly one reference stays held. If the
    // query fails, nothing is held and the result is null.
    Steinberg::IPluginFactory3* acquireJuceFactory()
    {
        const std::scoped_lock lock (juceFactoryLock);
        auto* factory = JuceGetPluginFactory();
        Steinberg::IPluginFactory3* factory3 = nullptr;

        if (factory != nullptr)
        {
            void* queried = nullptr;

            if (factory->queryInterface (Steinberg::IPluginFactory3::iid, &queried) == Steinberg::kResultOk)
                factory3 = static_cast<Steinberg::IPluginFactory3*> (queried);

            factory->release();
        }

        return factory3;
    }

    // Tolerates null, which is what the constructor stored when JUCE's factory offered no
    // IPluginFactory3.
    void releaseJuceFactory (Steinberg::IPluginFactory3* factory)
    {
        const std::scoped_lock lock (juceFactoryLock);

        if (factory != nullptr)
            factory->release();
    }

    // Compares the raw 16 bytes, since the host passes the class ID as a pointer to TUID bytes.
    bool classIdIs (Steinberg::FIDString classId, const Steinberg::TUID expected)
    {
        return std::memcmp (classId, expected, sizeof (Steinberg::TUID)) == 0;
    }
} // namespace

PluginFactory::PluginFactory()
    : juceFactory (acquireJuceFactory())
{
}

PluginFactory::~PluginFactory()
{
    releaseJuceFactory (juceFactory);
}

Steinberg::tresult PLUGIN_API PluginFactory::getFactoryInfo (Steinberg::PFactoryInfo* info)
{
    if (info == nullptr)
        return Steinberg::kInvalidArgument;

    *info = Steinberg::PFactoryInfo {};
    // The struct was zeroed first, so fields left unset read as empty or zero.
    copyText (info->vendor, JucePlugin_Manufacturer);
    copyText (info->url, JucePlugin_ManufacturerWebsite);
    copyText (info->email, JucePlugin_ManufacturerEmail);
    info->flags = Steinberg::Vst::kDefaultFactoryFlags;
    return Steinberg::kResultOk;
}

Steinberg::int32 PLUGIN_API PluginFactory::countClasses()
{
    return numClasses;
}

Steinberg::tresult PLUGIN_API PluginFactory::getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info)
{
    const auto* record = findRecord (index);

    if (record == nullptr || info == nullptr)
        return Steinberg::kInvalidArgument;

    *info = Steinberg::PClassInfo {};
    // The old-style struct is made from the PClassInfo2 record. copyText terminates each field
    // again at its own width.
    std::memcpy (info->cid, record->info.cid, sizeof (Steinberg::TUID));
    info->cardinality = record->info.cardinality;
    copyText (info->category, record->info.category);
    copyText (info->name, record->info.name);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API PluginFactory::getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info)
{
    const auto* record = findRecord (index);

    if (record == nullptr || info == nullptr)
        return Steinberg::kInvalidArgument;

    *info = record->info;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API PluginFactory::getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info)
{
    const auto* record = findRecord (index);

    if (record == nullptr || info == nullptr)
        return Steinberg::kInvalidArgument;

    *info = record->unicodeInfo;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API PluginFactory::createInstance (Steinberg::FIDString classId,
                                                             Steinberg::FIDString interfaceId,
                                                             void** object)
{
    // The out-pointer is cleared before the remaining checks, so every failure below leaves it
    // null.
    if (object == nullptr)
        return Steinberg::kInvalidArgument;

    *object = nullptr;

    if (classId == nullptr || interfaceId == nullptr)
        return Steinberg::kInvalidArgument;

    if (classIdIs (classId, classIds::compatibility))
    {
        // Starts with one reference. On success queryInterface adds one, and the release below
        // drops the creation reference, so the caller owns exactly one. On failure the release
        // deletes the object.
        auto* compatibility = new PluginCompatibility();
        Steinberg::TUID queried;
        // queryInterface takes a TUID, while the host gives interfaceId as a byte pointer, so the
        // 16 bytes are copied first.
        std::memcpy (queried, interfaceId, sizeof (Steinberg::TUID));
        const auto result = compatibility->queryInterface (queried, object);
        compatibility->release();
        return result;
    }

    if (classIdIs (classId, classIds::audioComponent) || classIdIs (classId, classIds::editController))
    {
        // Without JUCE's factory, neither class can be created.
        if (juceFactory == nullptr)
            return Steinberg::kInternalError;

        return juceFactory->createInstance (classId, interfaceId, object);
    }

    // Any class ID this factory does not announce.
    return Steinberg::kNoInterface;
}

Steinberg::tresult PLUGIN_API PluginFactory::setHostContext (Steinberg::FUnknown* context)
{
    // JUCE's factory hands the host context to every component and controller it creates.
    if (juceFactory == nullptr)
        return Steinberg::kNotImplemented;

    return juceFactory->setHostContext (context);
}

Steinberg::tresult PLUGIN_API PluginFactory::queryInterface (const Steinberg::TUID queriedIid, void** object)
{
    if (object == nullptr)
        return Steinberg::kInvalidArgument;

    using namespace Steinberg;

    // Each factory interface is handed out as the matching base pointer. The reference is added
    // only when one of them matches.
    if (FUnknownPrivate::iidEqual (queriedIid, IPluginFactory3::iid))
        *object = static_cast<IPluginFactory3*> (this);
    else if (FUnknownPrivate::iidEqual (queriedIid, IPluginFactory2::iid))
        *object = static_cast<IPluginFactory2*> (this);
    else if (FUnknownPrivate::iidEqual (queriedIid, IPluginFactory::iid))
        *object = static_cast<IPluginFactory*> (this);
    else if (FUnknownPrivate::iidEqual (queriedIid, FUnknown::iid))
        *object = static_cast<FUnknown*> (this);
    else
    {
        *object = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

Steinberg::uint32 PLUGIN_API PluginFactory::addRef()
{
    return ++referenceCount;
}

Steinberg::uint32 PLUGIN_API PluginFactory::release()
{
    const auto remaining = --referenceCount;

    // Reaching zero runs the destructor, which gives back the reference to JUCE's factory.
    if (remaining == 0)
        delete this;

    return remaining;
}

} // namespace vorlund

//==============================================================================
// The module's entry point: every call gets a factory of its own, holding one reference.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // Starts with a reference count of one, which belongs to the caller.
    return new vorlund::PluginFactory();
}
