#include "core/StavelAudioProcessor.h"

#include "core/StateBlob.h"
#include "editor/StavelAudioProcessorEditor.h"
#include "presets/ProcessorPresetManager.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    constexpr double placeholderSampleRate = 44100.0;

    // Copies freshly designed coefficients into a filter's existing set, normalised by a0 the way
    // JUCE's own constructor does it, so the audio thread redesigns without allocating.
    template <size_t N>
    void assignCoefficients (juce::dsp::IIR::Filter<float>& filter, const std::array<float, N>& values) noexcept
    {
        constexpr size_t order = N / 2 - 1;
        auto* raw = filter.coefficients->getRawCoefficients();
        const auto a0 = values[order + 1];
        const auto a0Inverse = juce::approximatelyEqual (a0, 0.0f) ? 0.0f : 1.0f / a0;

        for (size_t i = 0; i <= order; ++i)
            raw[i] = values[i] * a0Inverse;

        for (size_t i = 0; i < order; ++i)
            raw[order + 1 + i] = values[order + 2 + i] * a0Inverse;
    }

    float readRaw (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed); }
    bool readSwitch (const std::atomic<float>* p) noexcept { return readRaw (p) != 0.0f; }

    void processFilterSamples (juce::dsp::IIR::Filter<float>& filter, float* samples, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] = filter.processSample (samples[i]);
    }

    void processGain (juce::dsp::Gain<float>& gain, juce::AudioBuffer<float>& buffer) noexcept
    {
        juce::dsp::AudioBlock<float> block (buffer);
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // What enters the chain: a sample that is not a number or infinite becomes silence, and a
    // finite one is held within the limit. Written without branches so that it vectorises.
    void screenInput (juce::AudioBuffer<float>& buffer, float limit) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            float* samples = buffer.getWritePointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = samples[i];
                const float magnitude = std::abs (x);
                const float held = magnitude <= limit ? x : std::copysign (limit, x);
                samples[i] = magnitude <= std::numeric_limits<float>::max() ? held : 0.0f;
            }
        }
    }

    // A float is infinite or not a number exactly when its exponent bits are all set; gathering
    // that over the block with integer operations lets the loop vectorise.
    bool allSamplesFinite (const juce::AudioBuffer<float>& buffer) noexcept
    {
        constexpr uint32_t exponentBits = 0x7f800000u;
        uint32_t nonFinite = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const float* samples = buffer.getReadPointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                nonFinite |= (std::bit_cast<uint32_t> (samples[i]) & exponentBits) == exponentBits ? 1u : 0u;
        }

        return nonFinite == 0;
    }
}

//==============================================================================
StavelAudioProcessor::StavelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      lowCutLeft (Coefficients::makeFirstOrderHighPass (placeholderSampleRate, 20.0f)),
      lowCutRight (Coefficients::makeFirstOrderHighPass (placeholderSampleRate, 20.0f)),
      lowPeakLeft (Coefficients::makePeakFilter (placeholderSampleRate, 20.0f, 1.0f, 1.0f)),
      lowPeakRight (Coefficients::makePeakFilter (placeholderSampleRate, 20.0f, 1.0f, 1.0f)),
      midPeakLeft (Coefficients::makePeakFilter (placeholderSampleRate, 20.0f, 1.0f, 1.0f)),
      midPeakRight (Coefficients::makePeakFilter (placeholderSampleRate, 20.0f, 1.0f, 1.0f)),
      highPeakLeft (Coefficients::makePeakFilter (placeholderSampleRate, 20.0f, 1.0f, 1.0f)),
      highPeakRight (Coefficients::makePeakFilter (placeholderSampleRate, 20.0f, 1.0f, 1.0f))
{
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier (treeType),
                                                                            buildParameterLayout());

    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetFolder(), ".rcp");

    auto& tree = *valueTreeState;
    driveParam = tree.getRawParameterValue ("knob1");
    outputGainParam = tree.getRawParameterValue ("knob8");
    dryWetParam = tree.getRawParameterValue ("knob7");
    lowCutParam = tree.getRawParameterValue ("knob4");
    lowGainParam = tree.getRawParameterValue ("knob3");
    midGainParam = tree.getRawParameterValue ("knob5");
    highGainParam = tree.getRawParameterValue ("knob6");
    thresholdParam = tree.getRawParameterValue ("knob2");
    attackParam = tree.getRawParameterValue ("knob10");
    ratioParam = tree.getRawParameterValue ("knob9");
    releaseParam = tree.getRawParameterValue ("knob11");
    oversamplingParam = tree.getRawParameterValue ("os");
    powerParam = tree.getRawParameterValue ("poweR power");
    compPowerParam = tree.getRawParameterValue ("ComP power");
    eqPowerParam = tree.getRawParameterValue ("EqP power");
    typeAParam = tree.getRawParameterValue ("TypeA power");
    typeBParam = tree.getRawParameterValue ("TypeB power");
    typeCParam = tree.getRawParameterValue ("TypeC power");
    typeDParam = tree.getRawParameterValue ("TypeD power");
}

StavelAudioProcessor::~StavelAudioProcessor() = default;

const juce::String StavelAudioProcessor::getName() const
{
    return "VorlundV2";
}

const juce::String StavelAudioProcessor::getProgramName (int)
{
    // The one program carries the default preset's name: VST3 hosts reject a nameless program list.
    return "Default";
}

juce::File StavelAudioProcessor::getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Quellmark/Presets/VorlundV2/");
}

bool StavelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorEditor* StavelAudioProcessor::createEditor()
{
    return new StavelAudioProcessorEditor (*this);
}

//==============================================================================
void StavelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is taken under the tree's lock, after the values that the tree's timer has not yet
    // written into it: a host that moves a parameter and saves at once finds the move in the blob.
    const auto state = valueTreeState->copyState();
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void StavelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = StateBlob::read (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)));

    if (! tree.isValid())
        return;

    // On assignment JUCE gives each parameter that no node of the new tree names a fresh node, and
    // with it the parameter's default. A partial or foreign state leaves such a parameter where it
    // is: its node is added here first, carrying the current value, in the order JUCE adds them.
    juce::StringArray unnamed;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            unnamed.add (ranged->paramID);

    for (const auto& child : tree)
        unnamed.removeString (child.getProperty ("id").toString());

    unnamed.sort (false);

    for (const auto& id : unnamed)
    {
        juce::ValueTree node ("PARAM");
        node.setProperty ("id", id, nullptr);
        node.setProperty ("value", valueTreeState->getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (node, nullptr);
    }

    // A value that is not a number would go straight into the parameter, and from there into the
    // filters' and compressor's state, which it never leaves. Such a parameter keeps its value like
    // one the blob does not name. The test reads the value as JUCE will, so a text like "nan" is
    // caught as well; infinities are left to the parameter's range, which clamps them.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;

        if (auto* current = valueTreeState->getRawParameterValue (child.getProperty ("id").toString()))
            if (std::isnan (static_cast<float> (child.getProperty ("value"))))
                child.setProperty ("value", current->load(), nullptr);
    }

    valueTreeState->replaceState (tree);

    // A host keeps a bypassed plug-in's processing stopped, so the block that would notice a new
    // oversampling setting may not come for a long time: the latency follows the restored one now.
    // Before the first preparation there is nothing to report; the preparation reports it.
    if (mainOversamplers[0] != nullptr)
        reportLatency (static_cast<int> (readRaw (oversamplingParam)));
}

int StavelAudioProcessor::getLatencySamplesFor (int oversamplingIndex) const noexcept
{
    const int index = juce::jlimit (0, 3, oversamplingIndex);
    auto total = static_cast<float> (machineBank.getLatencySamples (index));

    if (index > 0 && mainOversamplers[(size_t) index - 1] != nullptr)
        total += mainOversamplers[(size_t) index - 1]->getLatencyInSamples();

    return static_cast<int> (total);
}

//==============================================================================
float StavelAudioProcessor::needleCurve (double b) noexcept
{
    const double y = 0.000265126 + 0.3941142 * b + 1.47376 * b * b - 2.784559 * b * b * b
                   + 3.744436 * b * b * b * b - 1.828593 * b * b * b * b * b;
    const auto result = static_cast<float> (y);

    if (result < 0.0f)
        return 0.0f;

    if (result > 1.0f)
        return 1.0f;

    return result;
}

float StavelAudioProcessor::outputGainDecibels (float outputGainSetting) noexcept
{
    return static_cast<float> (static_cast<double> (outputGainSetting + 10.0f) - outputGainTrimDecibels);
}

float StavelAudioProcessor::highPeakFrequency (double sampleRate) noexcept
{
    // The band sits at 15 kHz. At 30 kHz and below that is at or past Nyquist, where the peak
    // design breaks down, so there it moves to 0.45 of the rate, just below Nyquist.
    return sampleRate > 30000.0 ? 15000.0f : static_cast<float> (sampleRate * 0.45);
}

float StavelAudioProcessor::compressorInputGainDecibels (float thresholdSetting, int oversamplingIndex) noexcept
{
    return thresholdSetting - (oversamplingIndex == 0 ? 5.0f : 3.0f);
}

void StavelAudioProcessor::storeMeterValue (int index, float value) noexcept
{
    std::atomic_ref<float> (meterValues[index]).exchange (value);
}

void StavelAudioProcessor::reportLatency (int oversamplingIndex)
{
    latencyReportGate.enter();
    setLatencySamples (getLatencySamplesFor (oversamplingIndex));
    latencyReportGate.exit();
}

bool StavelAudioProcessor::tryReportLatency (int oversamplingIndex)
{
    if (! latencyReportGate.tryEnter())
        return false;

    setLatencySamples (getLatencySamplesFor (oversamplingIndex));
    latencyReportGate.exit();
    return true;
}

void StavelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int k = static_cast<int> (readRaw (oversamplingParam));
    lastOversamplingIndex = k;
    preparedBlockSize = juce::jlimit (1, maximumChunkSamples, samplesPerBlock);

    const auto numChannels = static_cast<size_t> (juce::jmax (1, getTotalNumOutputChannels()));

    for (auto* bank : { &mainOversamplers, &dryOversamplers })
    {
        for (size_t i = 0; i < bank->size(); ++i)
        {
            auto& oversampler = (*bank)[i];
            oversampler.reset();
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                numChannels, i + 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
            oversampler->initProcessing (static_cast<size_t> (preparedBlockSize) << (i + 1));
        }
    }

    machineBank.setOversamplingIndex (juce::jlimit (0, 3, k));
    machineBank.prepare (sampleRate, preparedBlockSize);
    monoBlend.prepare (static_cast<float> (sampleRate), preparedBlockSize);

    reportLatency (k);

    // The pass-through must hold the longest delay any "os" can ask of it: a change of "os" while
    // passing through moves the delay at once.
    int maxLatency = 0;

    for (int index = 0; index <= static_cast<int> (mainOversamplers.size()); ++index)
        maxLatency = juce::jmax (maxLatency, getLatencySamplesFor (index));

    for (auto* filter : { &lowCutLeft, &lowCutRight, &lowPeakLeft, &lowPeakRight,
                          &midPeakLeft, &midPeakRight, &highPeakLeft, &highPeakRight })
        filter->reset();

    compressor.prepare (static_cast<float> (sampleRate));
    compressor.setAttackIndex (1);
    compressor.setRatioIndex (1);
    compressor.setReleaseIndex (6);
    compressor.setInputGainDecibels (0.0f);

    const juce::dsp::ProcessSpec processSetup { sampleRate, static_cast<juce::uint32> (preparedBlockSize),
                                        static_cast<juce::uint32> (numChannels) };

    driveGain.prepare (sampleRate, gainRampSeconds, driveGlideDecibelsPerSecond);

    for (auto* gain : { &outputGain, &dryGain, &wetGain })
    {
        gain->prepare (processSetup);
        gain->setRampDurationSeconds (gainRampSeconds);
    }

    driveCompensationGain.prepare (sampleRate, gainRampSeconds, driveGlideDecibelsPerSecond);

    rmsWindow.prepare (static_cast<float> (sampleRate), static_cast<float> (preparedBlockSize), 300);

    if (levelFollowers[0] == nullptr)
    {
        for (auto& follower : levelFollowers)
            follower = std::make_unique<EnvelopeFollower> (static_cast<float> (sampleRate));
    }
    else
    {
        for (auto& follower : levelFollowers)
            follower->setSampleRate (static_cast<float> (sampleRate));
    }

    dryBuffer.setSize (static_cast<int> (numChannels), preparedBlockSize, false, false, true);
    passThroughDelay.prepare (static_cast<int> (numChannels), maxLatency);
}

void StavelAudioProcessor::releaseResources()
{
    for (auto* filter : { &lowCutLeft, &lowCutRight, &lowPeakLeft, &lowPeakRight,
                          &midPeakLeft, &midPeakRight, &highPeakLeft, &highPeakRight })
        filter->reset();
}

void StavelAudioProcessor::updateFilterCoefficients()
{
    const double sampleRate = getSampleRate();
    const float lowCut = readRaw (lowCutParam);

    const auto lowCutValues = ArrayCoefficients::makeFirstOrderHighPass (sampleRate, lowCut);
    assignCoefficients (lowCutLeft, lowCutValues);
    assignCoefficients (lowCutRight, lowCutValues);

    const auto peak = [sampleRate] (float frequency, float q, float decibels)
    {
        return ArrayCoefficients::makePeakFilter (sampleRate, frequency, q, juce::Decibels::decibelsToGain (decibels));
    };

    const float highFrequency = highPeakFrequency (sampleRate);

    const auto lowValues = peak (65.0f, 1.5f, readRaw (lowGainParam));
    const auto midValues = peak (1500.0f, 0.5f, readRaw (midGainParam));
    const auto highValues = peak (highFrequency, 0.2f, readRaw (highGainParam));

    assignCoefficients (lowPeakLeft, lowValues);
    assignCoefficients (lowPeakRight, lowValues);
    assignCoefficients (midPeakLeft, midValues);
    assignCoefficients (midPeakRight, midValues);
    assignCoefficients (highPeakLeft, highValues);
    assignCoefficients (highPeakRight, highValues);
}

void StavelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();

    for (int ch = numInputs; ch < numOutputs; ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    powerOn = readSwitch (powerParam);
    compressorOn = readSwitch (compPowerParam);
    eqOn = readSwitch (eqPowerParam);

    const bool powerReturned = powerOn && ! wasPoweredOn;
    wasPoweredOn = powerOn;

    const int k = static_cast<int> (readRaw (oversamplingParam));
    const bool typeA = readSwitch (typeAParam);
    const bool typeB = readSwitch (typeBParam);
    const bool typeC = readSwitch (typeCParam);
    const bool typeD = readSwitch (typeDParam);

    machineBank.setOversamplingIndex (k);
    machineBank.setSolverMode (solverMode);
    monoBlend.setAmount (0.0f);

    if (k != lastOversamplingIndex && tryReportLatency (k))
        lastOversamplingIndex = k;

    if (typeA) machineBank.selectMachine (0, 0);
    if (typeB) machineBank.selectMachine (0, 1);
    if (typeC) machineBank.selectMachine (1, 0);
    if (typeD) machineBank.selectMachine (1, 1);

    if (! powerOn)
    {
        processPoweredOff (buffer, k);
        return;
    }

    const float drive = readRaw (driveParam);

    // Power that has just come back starts from a clean chain instead of replaying what it held.
    if (powerReturned)
        resetSignalChain();

    driveGain.setGainLinear (juce::Decibels::decibelsToGain (drive));

    const float threshold = readRaw (thresholdParam);
    const float compressorInput = compressorInputGainDecibels (threshold, k);
    compressor.setInputGainDecibels (compressorInput);
    compressor.setOutputGainDecibels (1.0f - compressorInput);

    switch (static_cast<int> (readRaw (ratioParam)))
    {
        case 1: compressor.setRatioIndex (1); break;
        case 2: compressor.setRatioIndex (2); break;
        case 3: compressor.setRatioIndex (3); break;
        case 4: compressor.setRatioIndex (5); break;
        case 5: compressor.setRatioIndex (6); break;
        default: break;
    }

    switch (static_cast<int> (readRaw (attackParam)))
    {
        case 1: compressor.setAttackIndex (8); break;
        case 2: compressor.setAttackIndex (7); break;
        case 3: compressor.setAttackIndex (6); break;
        case 4: compressor.setAttackIndex (4); break;
        case 5: compressor.setAttackIndex (2); break;
        case 6: compressor.setAttackIndex (0); break;
        default: break;
    }

    switch (static_cast<int> (readRaw (releaseParam)))
    {
        case 1: compressor.setReleaseIndex (6); break;
        case 2: compressor.setReleaseIndex (5); break;
        case 3: compressor.setReleaseIndex (4); break;
        case 4: compressor.setReleaseIndex (3); break;
        case 5: compressor.setReleaseIndex (2); break;
        case 6: compressor.setReleaseIndex (1); break;
        default: break;
    }

    const float dryWet = readRaw (dryWetParam);
    dryGain.setGainLinear (1.0f - dryWet / 100.0f);
    wetGain.setGainLinear (dryWet / 100.0f);

    updateFilterCoefficients();

    outputGain.setGainLinear (juce::Decibels::decibelsToGain (outputGainDecibels (readRaw (outputGainParam))));
    driveCompensationGain.setGainLinear (juce::Decibels::decibelsToGain (0.0f - drive));

    // Heard while powered too, so that switching off continues the stream without a gap in time.
    passThroughDelay.listen (buffer);

    const int numSamples = buffer.getNumSamples();
    const int chunkSize = preparedBlockSize > 0 ? preparedBlockSize : numSamples;

    for (int start = 0; start < numSamples || (start == 0 && numSamples == 0); start += chunkSize)
    {
        const int length = juce::jmin (chunkSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (chunk, k);

        if (numSamples == 0)
            break;
    }
}

void StavelAudioProcessor::resetSignalChain() noexcept
{
    for (auto* filter : { &lowCutLeft, &lowCutRight, &lowPeakLeft, &lowPeakRight,
                          &midPeakLeft, &midPeakRight, &highPeakLeft, &highPeakRight })
        filter->reset();

    compressor.reset();

    for (auto* bank : { &mainOversamplers, &dryOversamplers })
        for (auto& oversampler : *bank)
            if (oversampler != nullptr)
                oversampler->reset();

    machineBank.reset();
    dryBuffer.clear();

    driveGain.reset();
    driveCompensationGain.reset();

    for (auto* gain : { &outputGain, &dryGain, &wetGain })
        gain->reset();
}

// The host moves the output earlier by the reported latency; audio that skips the chain must be
// that late too to line up with its source. The meters keep what they showed.
void StavelAudioProcessor::processPoweredOff (juce::AudioBuffer<float>& buffer, int oversamplingIndex) noexcept
{
    passThroughDelay.process (buffer, getLatencySamplesFor (oversamplingIndex));
}

void StavelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    // A change of "os" under the host's bypass moves the reported latency and the delay together.
    const int k = static_cast<int> (readRaw (oversamplingParam));
    machineBank.setOversamplingIndex (k);

    if (k != lastOversamplingIndex && tryReportLatency (k))
        lastOversamplingIndex = k;

    processPoweredOff (buffer, k);

    // The chain sat out these blocks; when the host lets it play again it starts from rest, as it
    // does when its own power returns, rather than replaying what it held before.
    wasPoweredOn = false;
}

void StavelAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int k)
{
    const int n = buffer.getNumSamples();
    const bool stereo = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;

    screenInput (buffer, inputLimit);

    driveGain.process (buffer);
    machineBank.process (buffer);
    driveCompensationGain.process (buffer);

    dryBuffer.makeCopyOf (buffer, true);

    if (n > 0)
    {
        const float* left = buffer.getReadPointer (0);
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
            sum += static_cast<double> (left[i] * left[i]);

        rmsWindow.push (static_cast<float> (std::sqrt (sum / n)));
    }
    else
    {
        rmsWindow.push (0.0f);
    }

    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;

    if (eqOn)
    {
        processFilterSamples (lowCutLeft, left, n);

        if (stereo)
            processFilterSamples (lowCutRight, right, n);
    }

    // The gain reduction often holds still (always, while nothing is compressed), so the last
    // conversion is kept rather than paying for a pow on every (oversampled) sample.
    const auto needleTarget = [this]
    {
        const float gainReduction = compressor.getGainReductionDecibels();

        if (gainReduction != lastNeedleGainReduction)
        {
            lastNeedleGainReduction = gainReduction;
            lastNeedleTarget = std::pow (10.0, (static_cast<double> (gainReduction) - 0.2) / 20.0);
        }

        return lastNeedleTarget;
    };

    if (k <= 0)
    {
        for (int i = 0; i < n; ++i)
        {
            if (compressorOn)
            {
                compressor.setExternalKey (false);

                if (stereo)
                    compressor.processStereo (left + i, right + i, 0.0f);
                else
                    compressor.processMono (left + i, 0.0f);
            }

            const float needle = needleCurve (needleTarget()) * 0.0001f + meterValues[gainReductionNeedleIndex] * 0.9999f;
            storeMeterValue (gainReductionNeedleIndex, needle);
        }
    }
    else if (k <= 3 && n > 0)
    {
        auto& main = *mainOversamplers[(size_t) k - 1];
        auto& dry = *dryOversamplers[(size_t) k - 1];

        juce::dsp::AudioBlock<float> dryBlock (dryBuffer.getArrayOfWritePointers(), (size_t) dryBuffer.getNumChannels(), (size_t) n);
        juce::dsp::AudioBlock<float> wetBlock (buffer);

        dry.processSamplesUp (dryBlock);
        auto upsampled = main.processSamplesUp (wetBlock);

        const auto upsampledLength = static_cast<int> (upsampled.getNumSamples());
        float* upLeft = upsampled.getChannelPointer (0);
        float* upRight = stereo && upsampled.getNumChannels() > 1 ? upsampled.getChannelPointer (1) : nullptr;
        float needleSum = 0.0f;

        for (int i = 0; i < upsampledLength; ++i)
        {
            if (compressorOn)
            {
                compressor.setExternalKey (false);

                if (upRight != nullptr)
                    compressor.processStereo (upLeft + i, upRight + i, 0.0f);
                else
                    compressor.processMono (upLeft + i, 0.0f);
            }

            needleSum += static_cast<float> (needleTarget());
        }

        const float mean = needleSum / static_cast<float> (upsampledLength);
        const float needle = needleCurve (mean) * 0.02f + meterValues[gainReductionNeedleIndex] * 0.98f;
        storeMeterValue (gainReductionNeedleIndex, needle);

        main.processSamplesDown (wetBlock);
        dry.processSamplesDown (dryBlock);
    }

    if (eqOn)
    {
        processFilterSamples (lowPeakLeft, left, n);
        processFilterSamples (midPeakLeft, left, n);
        processFilterSamples (highPeakLeft, left, n);

        if (stereo)
        {
            processFilterSamples (lowPeakRight, right, n);
            processFilterSamples (midPeakRight, right, n);
            processFilterSamples (highPeakRight, right, n);
        }
    }

    processGain (dryGain, dryBuffer);
    processGain (wetGain, buffer);

    const int mixLength = juce::jmin (n, dryBuffer.getNumSamples());

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.addFrom (ch, 0, dryBuffer, ch, 0, mixLength);

    processGain (outputGain, buffer);

    // The screened input keeps every stage finite; should one still go wrong, the chain starts
    // again from rest and this chunk is dropped rather than a stage staying poisoned for good.
    if (! allSamplesFinite (buffer))
    {
        resetSignalChain();
        buffer.clear();

        if (! std::isfinite (meterValues[gainReductionNeedleIndex]))
            storeMeterValue (gainReductionNeedleIndex, 0.0f);
    }

    for (int i = 0; i < n; ++i)
    {
        const float l = left[i];
        storeMeterValue (outputLevelLeftIndex, levelFollowers[0]->process (l));
        storeMeterValue (outputLevelRightIndex, levelFollowers[1]->process (stereo ? right[i] : l));
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StavelAudioProcessor();
}
