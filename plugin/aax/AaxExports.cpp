#include <memory>
#include <mutex>

#include <juce_events/juce_events.h>

#include "plugin/aax/AaxEffect.h"
#include "plugin/aax/AaxEffectGui.h"
#include "plugin/aax/AaxInterfaces.h"
#include "plugin/aax/AaxRegistration.h"

namespace
{
    // JUCE counts its users; between startup and shutdown the module is one of them, so effects
    // and registrations coming and going never take JUCE down in between.
    std::mutex startupLock;
    int startupCount = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> startedJuce;
}

vorlund::aax::Result ACFRegisterPlugin (vorlund::aax::Collection* collection)
{
    return vorlund::aax::registerPlugin (collection);
}

vorlund::aax::Result ACFRegisterComponent()
{
    return vorlund::aax::success;
}

vorlund::aax::Result ACFGetClassFactory (std::uint32_t id, void** procedure)
{
    using namespace vorlund::aax;

    if (procedure == nullptr)
        return errorNullObject;

    switch (id)
    {
        case createEffectProcId:     *procedure = reinterpret_cast<void*> (&AaxEffect::create);     return success;
        case createEffectGuiProcId:  *procedure = reinterpret_cast<void*> (&AaxEffectGui::create);  return success;
        default:                     break;
    }

    *procedure = nullptr;
    return errorUnknownId;
}

vorlund::aax::Result ACFCanUnloadNow()
{
    return vorlund::aax::AaxEffect::liveObjects() == 0 ? vorlund::aax::success : vorlund::aax::stillInUse;
}

vorlund::aax::Result ACFStartup()
{
    const std::scoped_lock lock (startupLock);

    if (startupCount++ == 0)
        startedJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    return vorlund::aax::success;
}

vorlund::aax::Result ACFShutdown()
{
    const std::scoped_lock lock (startupLock);

    // A shutdown without its startup must not take JUCE down under live objects.
    if (startupCount > 0 && --startupCount == 0)
        startedJuce.reset();

    return vorlund::aax::success;
}

vorlund::aax::Result ACFGetSDKVersion (std::uint64_t* version)
{
    if (version == nullptr)
        return vorlund::aax::errorNullObject;

    *version = vorlund::aax::interfaceVersion;
    return vorlund::aax::success;
}
