#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>

#include "dsp/DecibelGlideGain.h"
#include "core/LatencyReportGate.h"
#include "core/PassThroughDelay.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/FloatCompressor.h"
#include "dsp/JilesAthertonHysteresis.h"
#include "dsp/MonoBlend.h"
#include "dsp/RmsWindow.h"
#include "dsp/TapeMachineBank.h"

class ProcessorPresetManager;

// The object a host creates for each instance: buses, parameters, state, the signal chain
// (drive, machine, low cut, stepped compressor, EQ, mix, output) and the values the meters show.
class StavelAudioProcessor : public juce::AudioProcessor
{
public:
    StavelAudioProcessor();
    ~StavelAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // The host's bypass: the input leaves untouched, as late as the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return *valueTreeState; }
    ProcessorPresetManager& getPresetManager() noexcept { return *presetManager; }

    juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();
    static juce::File getPresetFolder();

    // Nine contiguous floats written by the audio thread and read by the editor's meters.
    static constexpr int numMeterValues = 9;
    static constexpr int gainReductionNeedleIndex = 0;
    static constexpr int outputLevelLeftIndex = 6;
    static constexpr int outputLevelRightIndex = 8;
    float* getMeterValues() noexcept { return meterValues; }
    const float* getMeterValues() const noexcept { return meterValues; }

    const juce::StringArray& getOversamplingChoices() const noexcept { return oversamplingChoices; }

    // The output stage's level for an "Output Gain" setting: the knob reads 0 dB at its -10 default
    // position less the fixed trim.
    static float outputGainDecibels (float outputGainSetting) noexcept;

    // The compressor's input gain for a "Threshold" setting. Its output gain is 1 dB minus this, so
    // turning the threshold down needs no make-up of its own; the oversampled path runs 2 dB hotter.
    static float compressorInputGainDecibels (float thresholdSetting, int oversamplingIndex) noexcept;

    // The centre of the high EQ band at a sample rate.
    static float highPeakFrequency (double sampleRate) noexcept;

    // Maps the compressor's gain reduction, as 10^((dB - 0.2) / 20), onto the needle's 0..1 travel.
    static float needleCurve (double b) noexcept;

    static constexpr const char* treeType = "VorlundV3";
    static constexpr double gainRampSeconds = 0.02;
    // The machine delays its low end (about 1.6 ms at 100 Hz), so the drive compensation undoes a
    // drive the signal got that much earlier; gliding no faster than this keeps the swell of a
    // large drive change below half a decibel there. Changes up to 4 dB still take 0.02 s.
    static constexpr double driveGlideDecibelsPerSecond = 200.0;
    static constexpr double outputGainTrimDecibels = 0.889302;
    // Four Newton-Raphson steps per sample: the running solver of every machine.
    static constexpr int solverMode = HysteresisSolver::NR4;
    // Input samples are held within +60 dBFS; anything louder is no audio a host means to send.
    static constexpr float inputLimit = 1000.0f;
    // The longest stretch of audio the chain is prepared for. Every machine's buffers grow with the
    // prepared length (about 10 KB a sample at 8x), while the cost per sample is the same from here
    // up: longer host blocks run through in chunks of this size rather than in memory of their size.
    static constexpr int maximumChunkSamples = 512;

private:
    friend struct StavelAudioProcessorTestAccess;

    // The latency an "os" index brings, from parts that stay fixed once prepared, so the message
    // thread may ask while the audio thread runs. Needs a preparation.
    int getLatencySamplesFor (int oversamplingIndex) const noexcept;

    // Tells the host the latency of an "os" index. Off the audio thread this waits for a report the
    // audio thread is making; the audio thread's own never waits and answers false, leaving the
    // report to a later block, while another thread is reporting.
    void reportLatency (int oversamplingIndex);
    bool tryReportLatency (int oversamplingIndex);
    void updateFilterCoefficients();
    void processChunk (juce::AudioBuffer<float>& buffer, int oversamplingIndex);
    void resetSignalChain() noexcept;
    void processPoweredOff (juce::AudioBuffer<float>& buffer, int oversamplingIndex) noexcept;
    void storeMeterValue (int index, float value) noexcept;

    float meterValues[numMeterValues] {};

    FloatCompressor compressor;
    juce::StringArray oversamplingChoices { "off", "2x", "4x", "8x" };

    juce::dsp::IIR::Filter<float> lowCutLeft, lowCutRight;
    juce::dsp::IIR::Filter<float> lowPeakLeft, lowPeakRight;
    juce::dsp::IIR::Filter<float> midPeakLeft, midPeakRight;
    juce::dsp::IIR::Filter<float> highPeakLeft, highPeakRight;

    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    bool powerOn = true, compressorOn = true, eqOn = true;
    bool wasPoweredOn = true;
    // The "os" index whose latency the audio thread last reported.
    int lastOversamplingIndex = -1;
    LatencyReportGate latencyReportGate;

    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 3> mainOversamplers, dryOversamplers;
    std::array<std::unique_ptr<EnvelopeFollower>, 2> levelFollowers;
    RmsWindow rmsWindow;
    juce::AudioBuffer<float> dryBuffer;

    // The drive and the gain that undoes it glide in decibels, so their product never swells.
    DecibelGlideGain driveGain;
    juce::dsp::Gain<float> outputGain, dryGain, wetGain;
    DecibelGlideGain driveCompensationGain;

    TapeMachineBank machineBank;
    MonoBlend monoBlend;

    std::atomic<float>* typeAParam = nullptr;
    std::atomic<float>* typeBParam = nullptr;
    std::atomic<float>* typeCParam = nullptr;
    std::atomic<float>* typeDParam = nullptr;
    std::atomic<float>* oversamplingParam = nullptr;
    std::atomic<float>* powerParam = nullptr;
    std::atomic<float>* compPowerParam = nullptr;
    std::atomic<float>* eqPowerParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* outputGainParam = nullptr;
    std::atomic<float>* thresholdParam = nullptr;
    std::atomic<float>* lowGainParam = nullptr;
    std::atomic<float>* midGainParam = nullptr;
    std::atomic<float>* highGainParam = nullptr;
    std::atomic<float>* lowCutParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;
    std::atomic<float>* ratioParam = nullptr;
    std::atomic<float>* attackParam = nullptr;
    std::atomic<float>* releaseParam = nullptr;

    // The needle's last gain-reduction reading and its conversion.
    float lastNeedleGainReduction = std::numeric_limits<float>::quiet_NaN();
    double lastNeedleTarget = 0.0;

    // The block size the chain is prepared for: the host's, up to maximumChunkSamples. Longer blocks,
    // announced or not, are processed in chunks of this size.
    int preparedBlockSize = 0;

    // Delays what passes through untouched (power off, host bypass) by the reported latency.
    PassThroughDelay passThroughDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StavelAudioProcessor)
};
