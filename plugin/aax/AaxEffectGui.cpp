#include "plugin/aax/AaxEffectGui.h"

#include "plugin/aax/AaxEffect.h"

namespace vorlund::aax
{

EffectGui* AaxEffectGui::create (Effect* effect)
{
    if (effect == nullptr)
        return nullptr;

    // Hosts only ever get this module's effects to pass back.
    return new AaxEffectGui (static_cast<AaxEffect*> (effect)->getProcessor());
}

AaxEffectGui::AaxEffectGui (juce::AudioProcessor& processor)
    : editor (processor.createEditorIfNeeded())
{
    AaxEffect::objectCreated();
}

AaxEffectGui::~AaxEffectGui()
{
    AaxEffect::objectReleased();
}

void AaxEffectGui::Release()
{
    delete this;
}

} // namespace vorlund::aax
