#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/aax/AaxInterfaces.h"

namespace vorlund::aax
{

/** The effect's editor as the AAX module hands it to a host. */
class AaxEffectGui final : public EffectGui
{
public:
    /** The CreateEffectGuiProc: nothing when no effect of this module is given. */
    static EffectGui* create (Effect* effect);

    void Release() override;

    juce::AudioProcessorEditor* getEditor() noexcept    { return editor.get(); }

private:
    explicit AaxEffectGui (juce::AudioProcessor& processor);
    ~AaxEffectGui();

    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace vorlund::aax
