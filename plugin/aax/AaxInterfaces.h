#pragma once

#include <cstdint>

/*  The AAX module's host boundary.

    No AAX SDK exists on this platform, so the module declares the few interfaces that its
    registration and its effect need. This header is the whole ABI:
    - plain C++ abstract classes passed by pointer (g++/clang virtual-table layout on Linux);
    - objects the host hands in (collection, descriptors, property maps) stay the host's and are
      never deleted by the module;
    - objects the module hands out (effects, GUIs) go back through their Release();
    - every call answers with a Result: success (0) or a negative error code;
    - the module exports only the extern "C" entry points declared at the bottom.
*/
namespace vorlund::aax
{

using Result = std::int32_t;

inline constexpr Result success         = 0;
inline constexpr Result errorNullObject = -20004;  // a needed object or pointer was missing, as AAX hosts know it
inline constexpr Result errorUnknownId  = -21001;  // this layer's own: no creation function under that ID
inline constexpr Result errorBadLayout  = -21002;  // this layer's own: the effect refuses that layout or setting
inline constexpr Result stillInUse      = 1;       // ACFCanUnloadNow: the module's objects are alive

/** Raised whenever this header changes in a way that breaks hosts built against it. */
inline constexpr std::uint64_t interfaceVersion = 2;

//==============================================================================
using PropertyValue = std::int32_t;

/** Property numbers of a component description, as AAX hosts read them. */
enum Property : std::uint32_t
{
    manufacturerId         = 11,
    productId              = 12,
    plugInIdNative         = 13,
    plugInIdAudioSuite     = 14,
    inputStemFormat        = 51,
    outputStemFormat       = 52,
    canBypass              = 60,
    multiMonoSupport       = 304,
    observesTransportState = 309
};

/** A stem format: the layout's position in the module's format list in the upper 16 bits and
    its channel count in the lower ones, so mono is 0x00000001 and stereo 0x00010002. */
using StemFormat = std::uint32_t;
inline constexpr StemFormat stemFormatNone = 0;

/** Keys under which the effect descriptor carries the two creation functions. */
enum ProcPtrId : std::uint32_t
{
    createEffectGuiProcId = 0x65677569,  // "egui": CreateEffectGuiProc
    createEffectProcId    = 0x65707270   // "eprp": CreateEffectProc
};

//==============================================================================
class Effect;

/** One pointer slot per field, in field-index order; the host fills each for every instance
    before it calls the process procedure. */
struct AlgorithmContext
{
    const float* const* inputChannels;   // one pointer per input channel
    float* const*       outputChannels;  // one pointer per output channel
    const std::int32_t* bufferSize;      // samples in this call
    const std::int32_t* bypass;          // non-zero while the host bypasses the effect
    Effect* const*      effect;          // private data, filled by Effect::ResetFieldData
    const void*         meterTaps;       // placeholder: the effect has no meters
    const void*         sideChain;       // placeholder: the effect has no side chain
};

using FieldIndex = std::uint32_t;

enum Field : FieldIndex
{
    inputChannelsField,
    outputChannelsField,
    bufferSizeField,
    bypassField,
    effectField,
    meterTapsField,
    sideChainField
};

using ProcessProc = void (*) (AlgorithmContext* const instancesBegin[], const void* instancesEnd);

//==============================================================================
class PropertyMap
{
public:
    virtual Result AddProperty (Property property, PropertyValue value) = 0;

protected:
    ~PropertyMap() = default;
};

/** One channel layout of the effect: its context fields, its properties and its process procedure. */
class ComponentDescriptor
{
public:
    virtual Result AddAudioIn (FieldIndex field) = 0;
    virtual Result AddAudioOut (FieldIndex field) = 0;
    virtual Result AddAudioBufferLength (FieldIndex field) = 0;
    virtual Result AddDataInPort (FieldIndex field, std::uint32_t size) = 0;
    virtual Result AddPrivateData (FieldIndex field, std::uint32_t size) = 0;
    virtual PropertyMap* NewPropertyMap() = 0;
    virtual Result AddProcessProc_Native (ProcessProc process, PropertyMap* properties) = 0;

protected:
    ~ComponentDescriptor() = default;
};

class EffectDescriptor
{
public:
    virtual ComponentDescriptor* NewComponentDescriptor() = 0;
    virtual Result AddComponent (ComponentDescriptor* component) = 0;
    virtual Result AddName (const char* name) = 0;
    virtual Result AddCategory (std::uint32_t category) = 0;
    virtual Result AddProcPtr (void* procedure, ProcPtrId id) = 0;

protected:
    ~EffectDescriptor() = default;
};

class Collection
{
public:
    virtual EffectDescriptor* NewDescriptor() = 0;
    virtual Result AddEffect (const char* effectId, EffectDescriptor* descriptor) = 0;
    virtual Result SetManufacturerName (const char* name) = 0;
    virtual Result AddPackageName (const char* name) = 0;
    virtual Result SetPackageVersion (std::uint32_t version) = 0;

protected:
    ~Collection() = default;
};

//==============================================================================
/** One instance of the effect, made by the CreateEffectProc. */
class Effect
{
public:
    virtual void Release() = 0;

    /** Sets the channel layout (the stem formats of one component description), the sample rate
        and the largest block. Call it off the audio thread before processing; it may allocate. */
    virtual Result Prepare (StemFormat input, StemFormat output, double sampleRate, std::int32_t maximumBlockSize) = 0;

    /** Fills one private-data block of an instance's context: the effect field receives this
        effect, any other field zeros. */
    virtual Result ResetFieldData (FieldIndex field, void* data, std::uint32_t size) = 0;

    /** Sets the parameter with the given ID to a normalised value in 0..1 (a value outside is held
        to that range). errorUnknownId for an ID the effect does not have, errorBadLayout for a
        value that is not a number. Not on the audio thread. Since interface version 2. */
    virtual Result SetParameterNormalizedValue (const char* parameterId, double value) = 0;

    /** Writes how many samples the effect's output lags its input, processed or bypassed alike.
        It can change after a Prepare and after a process call (a parameter that changes it takes
        effect in the next one); a host reads it then and compensates. Any thread. Since interface
        version 2. */
    virtual Result GetSignalLatency (std::int32_t* samples) = 0;

protected:
    ~Effect() = default;
};

/** The effect's editor, made by the CreateEffectGuiProc for one effect, which must outlive it. */
class EffectGui
{
public:
    virtual void Release() = 0;

protected:
    ~EffectGui() = default;
};

using CreateEffectProc    = Effect* (*)();
using CreateEffectGuiProc = EffectGui* (*) (Effect* effect);

} // namespace vorlund::aax

//==============================================================================
// The module's exports.
#define VORLUND_AAX_EXPORT __attribute__ ((visibility ("default")))

extern "C"
{
    /** Describes the effect on the host's collection. errorNullObject when the collection is
        missing or gives no descriptor; nothing is described then. */
    VORLUND_AAX_EXPORT vorlund::aax::Result ACFRegisterPlugin (vorlund::aax::Collection* collection);

    /** The module registers no components beyond the effect that ACFRegisterPlugin describes. */
    VORLUND_AAX_EXPORT vorlund::aax::Result ACFRegisterComponent();

    /** Hands out the creation function registered under id (a ProcPtrId). */
    VORLUND_AAX_EXPORT vorlund::aax::Result ACFGetClassFactory (std::uint32_t id, void** procedure);

    /** success when no effect or GUI of this module is alive, stillInUse otherwise. */
    VORLUND_AAX_EXPORT vorlund::aax::Result ACFCanUnloadNow();

    /** Keep JUCE running between the two (counted); the other entry points work without them. */
    VORLUND_AAX_EXPORT vorlund::aax::Result ACFStartup();
    VORLUND_AAX_EXPORT vorlund::aax::Result ACFShutdown();

    /** Writes interfaceVersion. */
    VORLUND_AAX_EXPORT vorlund::aax::Result ACFGetSDKVersion (std::uint64_t* version);
}
