#pragma once


#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/aax/AaxInterfaces.h"

namespace vorlund::aax
{

class AaxEffect;

/** The effect's editor as the AAX module hands it to a host. The editor is the effect's; each
    GUI of the effect shows it for as long as the GUI lives. */
class AaxEffectGui final : public EffectGui
{
public:
    /** The CreateEffectGuiProc: nothing when no effect of this module is given. */
    static EffectGui* create (Effect* effect);

    void Release() override;

    juce::AudioProcessorEditor* getEditor() noexcept    { return editor; }

private:
    explicit AaxEffectGui (AaxEffect& effect);
    ~AaxEffectGui();

    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    AaxEffect& effect;
    juce::AudioProcessorEditor* const editor;
};

} // namespace vorlund::aax
