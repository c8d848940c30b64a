#include "plugin/aax/AaxEffectGui.h"

#include "plugin/aax/AaxEffect.h"

namespace vorlund::aax
{

EffectGui* AaxEffectGui::create (Effect* effect)
{
    if (effect == nullptr)
        return nullptr;

    // Hosts only ever get this module's effects to pass back.
    return new AaxEffectGui (*static_cast<AaxEffect*> (effect));
}

AaxEffectGui::AaxEffectGui (AaxEffect& effectToShow)
    : effect (effectToShow),
      editor (effect.acquireEditor())
{
    AaxEffect::objectCreated();
}

AaxEffectGui::~AaxEffectGui()
{
    effect.releaseEditor();
    AaxEffect::objectReleased();
}

void AaxEffectGui::Release()
{
    delete this;
}

} // namespace vorlund::aax
