/*
 * Wraps one JUCE audio processor, made the way an AAX plug-in client makes it, behind the module's
 * Effect interface and renders host contexts through it. The host calls Prepare off the audio
 * thread to fix layout, rate and largest block, then ResetFieldData to store the effect pointer in
 * each instance's context. processInstances later recovers each effect from that field and calls
 * process. Only the prepared flag and the latency cross between threads, as atomics. A module-wide
 * counter of live effects and GUIs lets ACFCanUnloadNow answer, and the editor is shared among
 * GUIs by a use count.
 */
#include "plugin/aax/AaxEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include "plugin/aax/AaxStemFormats.h"

namespace vorlund::aax
{
namespace
{
    // Both effects and GUIs bump this in their constructors and drop it in their destructors, so
    // zero means no object of the module is alive.
    std::atomic<int> liveObjectCount { 0 };
}

int AaxEffect::liveObjects() noexcept      { return liveObjectCount.load(); }
void AaxEffect::objectCreated() noexcept   { ++liveObjectCount; }
void AaxEffect::objectReleased() noexcept  { --liveObjectCount; }

Effect* AaxEffect::create()
{
    return new AaxEffect();
}

// The counts come from the processor's default main buses, so process has channel counts for its
// pass-through even before any Prepare replaces them.
AaxEffect::AaxEffect()
    : processor (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX)),
      numInputChannels (processor->getMainBusNumInputChannels()),
      numOutputChannels (processor->getMainBusNumOutputChannels())
{
    objectCreated();
}

AaxEffect::~AaxEffect()
{
    objectReleased();
}

void AaxEffect::Release()
{
    // The destructor is private, so Release is how a host ends an effect; the member order then
    // deletes any open editor before the processor.
    delete this;
}

juce::AudioProcessorEditor* AaxEffect::acquireEditor()
{
    // The processor hands out one editor and keeps handing out that one while it lives, so it
    // can have only one owner: a GUI owning it would delete it under the effect's other GUIs.
    if (editorUsers++ == 0)
        editor.reset (processor->createEditorIfNeeded());

    return editor.get();
}

void AaxEffect::releaseEditor() noexcept
{
    // The positive-count test turns an unmatched release into nothing. Example: two GUIs acquire
    // and the count is 2, the first release leaves 1 and keeps the editor, and the second reaches
    // 0 and deletes it.
    if (editorUsers > 0 && --editorUsers == 0)
        editor.reset();
}

Result AaxEffect::Prepare (StemFormat input, StemFormat output, double sampleRate, std::int32_t maximumBlockSize)
{
    const auto inputSet = channelSetFor (input);
    const auto outputSet = channelSetFor (output);

    // Checked before anything is torn down, so a refused format or setting leaves an earlier
    // preparation running; an unknown StemFormat yields no channel set here.
    if (! inputSet || ! outputSet || sampleRate <= 0.0 || maximumBlockSize <= 0)
        return errorBadLayout;

    // From here a failure leaves the effect unprepared: the flag drops before resources go, so
    // process stops calling the processor, and only full success raises it again.
    prepared = false;
    processor->releaseResources();

    auto layout = processor->getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return errorBadLayout;

    // Only the main buses are replaced; any further buses keep what the processor already had.
    layout.inputBuses.getReference (0) = *inputSet;
    layout.outputBuses.getReference (0) = *outputSet;

    if (! processor->setBusesLayout (layout))
        return errorBadLayout;

    numInputChannels = processor->getMainBusNumInputChannels();
    numOutputChannels = processor->getMainBusNumOutputChannels();

    // process writes one pointer per output channel into blockChannels, which has maximumChannels
    // slots, so a wider layout is refused even if the processor took it.
    if (std::max (numInputChannels, numOutputChannels) > maximumChannels)
        return errorBadLayout;

    blockSizeLimit = maximumBlockSize;
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    // Read after prepareToPlay, where a processor may settle its latency.
    latencySamples = processor->getLatencySamples();
    prepared = true;
    return success;
}

Result AaxEffect::SetParameterNormalizedValue (const char* parameterId, double value)
{
    if (parameterId == nullptr)
        return errorNullObject;

    if (std::isnan (value))
        return errorBadLayout;

    // Compared exactly against paramID; parameters without an ID are passed over and the first
    // match wins.
    const auto id = juce::String::fromUTF8 (parameterId);

    for (auto* parameter : processor->getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            withId != nullptr && withId->paramID == id)
        {
            // Clamped as a double before narrowing, so 1.7 becomes 1.0 and -0.2 becomes 0.0;
            // infinities clamp too, since only NaN was refused.
            withId->setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, value)));
            return success;
        }
    }

    return errorUnknownId;
}

Result AaxEffect::GetSignalLatency (std::int32_t* samples)
{
    if (samples == nullptr)
        return errorNullObject;

    *samples = latencySamples.load();
    return success;
}

Result AaxEffect::ResetFieldData (FieldIndex field, void* data, std::uint32_t size)
{
    if (data == nullptr)
        return errorNullObject;

    // Every field's block is zeroed first, so other fields come back as zeros and an effect field
    // too small for a pointer is left zeroed when the error returns.
    std::memset (data, 0, size);

    if (field == effectField)
    {
        if (size < sizeof (Effect*))
            return errorNullObject;

        Effect* self = this;
        // The pointer's bytes go into the block so that the context's effect slot, read as Effect*
        // const*, yields this effect in processInstances.
        std::memcpy (data, &self, sizeof (self));
    }

    return success;
}

void AaxEffect::processInstances (AlgorithmContext* const instancesBegin[], const void* instancesEnd)
{
    // The instances form a contiguous array of context pointers ending just before this address.
    const auto* end = static_cast<AlgorithmContext* const*> (instancesEnd);

    for (auto* const* instance = instancesBegin; instance < end; ++instance)
    {
        auto* context = *instance;

        // Instances whose context or effect slot was never filled are skipped.
        if (context == nullptr || context->effect == nullptr || *context->effect == nullptr)
            continue;

        // Only this module's effects are ever written into the effect field.
        static_cast<AaxEffect*> (*context->effect)->process (*context);
    }
}

void AaxEffect::process (const AlgorithmContext& context) noexcept
{
    if (context.outputChannels == nullptr || context.bufferSize == nullptr)
        return;

    const auto numSamples = *context.bufferSize;

    if (numSamples <= 0)
        return;

    // Bytes per channel: 512 samples of 4-byte floats give 2048.
    const auto bytes = static_cast<size_t> (numSamples) * sizeof (float);

    // The host's input and output buffers are separate; the processor works in place on the output.
    for (int channel = 0; channel < numOutputChannels; ++channel)
    {
        auto* out = context.outputChannels[channel];
        // Output channels past the input count, or all of them without inputs, are silenced; mono
        // in and stereo out copies channel 0 and zeros channel 1.
        const float* in = (context.inputChannels != nullptr && channel < numInputChannels)
                              ? context.inputChannels[channel] : nullptr;

        // memmove allows overlapping buffers, and equal pointers skip the copy.
        if (in == nullptr)
            std::memset (out, 0, bytes);
        else if (in != out)
            std::memmove (out, in, bytes);
    }

    // Unprepared, the effect still passes the copied input through but never calls the processor.
    if (! prepared.load())
        return;

    // The host's bypass goes through the processor too, which passes the input through as late
    // as the latency it reports, so that bypassing moves nothing in time.
    const bool bypassed = context.bypass != nullptr && *context.bypass != 0;

    const juce::ScopedNoDenormals noDenormals;

    // Hosts may call with more samples than announced; the processor never sees more than it was prepared for.
    for (int start = 0; start < numSamples; start += blockSizeLimit)
    {
        // Example: 1100 samples with a limit of 512 run as blocks of 512, 512 and 76.
        const auto length = std::min (blockSizeLimit, numSamples - start);

        // Pointers are offset into the host's output buffers, so the processor writes in place
        // without a copy.
        for (int channel = 0; channel < numOutputChannels; ++channel)
            blockChannels[static_cast<size_t> (channel)] = context.outputChannels[channel] + start;

        // The buffer refers to the host's memory; no sample storage is allocated here.
        juce::AudioBuffer<float> block (blockChannels.data(), numOutputChannels, length);

        if (bypassed)
            processor->processBlockBypassed (block, noMidi);
        else
            processor->processBlock (block, noMidi);

        // Cleared after each block so MIDI the processor left in the buffer never reaches the next
        // block.
        noMidi.clear();
    }

    // Stored after processing so GetSignalLatency, from any thread, sees a change a parameter made
    // during this call.
    latencySamples = processor->getLatencySamples();
}

} // namespace vorlund::aax
