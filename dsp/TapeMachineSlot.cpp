/*
 * Runs one tape-machine voicing in place on one or two channels. A table gives the impulse
 * response, gains and hysteresis settings for a (type, variant) pair, and configure applies them
 * once at construction. prepare sizes the five oversamplers, the convolution and the low shelf for
 * a sample rate and block size. process then chains input gain, hysteresis at the oversampled
 * rate, downsampling, low shelf, convolution and output gain. requestedIndex picks the oversampler
 * for processing and latency, while appliedIndex and factor track the rate last given to the
 * hysteresis, so prepare must run before process.
 */
#include "dsp/TapeMachineSlot.h"

#include <cmath>

#include "dsp/FftwEngine.h"
#include "resources/EmbeddedResources.h"

namespace
{
    // One row of the voicing table: an embedded impulse response with its byte size and channel
    // layout, the gains applied before and after the chain, and the three values passed to each
    // hysteresis channel's setParameters.
    struct MachineSettings
    {
        const char* impulseResponse;
        int impulseResponseSize;
        bool stereo;
        float inGain, outGain;
        float drive, width, saturation;
    };

    // The voicing of each machine: which response it convolves with, how hard it drives the tape
    // and how far it lifts the result back up.
    bool findMachine (int type, int variant, MachineSettings& settings) noexcept
    {
        using namespace EmbeddedResources;

        const MachineSettings table[2][5] {
            {
                { NEVE_1084_wav,            NEVE_1084_wavSize,            true, 0.3f,  8.3f,   0.82f, 0.65f, 0.7f },
                { typeB_15_ir_wav,          typeB_15_ir_wavSize,          true, 0.3f,  4.8f,   0.82f, 0.7f,  0.6f },
                { studer_9_dc_wav,          studer_9_dc_wavSize,          true, 0.5f,  1.2f,   0.8f,  0.7f,  0.6f },
                { Studer_A80_IR_7_5_96_wav, Studer_A80_IR_7_5_96_wavSize, true, 0.18f, 1.2f,   0.82f, 0.65f, 0.7f },
                { Vinyl_ir_dc_3_411_wav,    Vinyl_ir_dc_3_411_wavSize,    true, 0.18f, 7.148f, 0.82f, 0.1f,  0.7f },
            },
            {
                { KITE12_wav,               KITE12_wavSize,               false, 0.3f,  3.7f,  0.82f, 0.65f, 0.7f },
                { VINYL2_wav,               VINYL2_wavSize,               true,  0.3f,  9.5f,  0.82f, 0.1f,  0.6f },
                { studer_0_dc_wav,          studer_0_dc_wavSize,          true,  0.18f, 1.5f,  1.15f, 0.1f,  0.7f },
                { Studer_A80_IR_15a_96_wav, Studer_A80_IR_15a_96_wavSize, true,  0.18f, 1.3f,  1.15f, 0.1f,  0.7f },
                { Vinyl_ir_dc_6_411_wav,    Vinyl_ir_dc_6_411_wavSize,    true,  0.18f, 6.1f,  1.15f, 0.1f,  0.7f },
            },
        };

        // Checks the 5 types by 2 variants before indexing and leaves settings untouched on
        // failure. The table is indexed variant first, so type 3, variant 1 reads the fourth row
        // of the second block.
        if (type < 0 || type > 4 || variant < 0 || variant > 1)
            return false;

        settings = table[variant][type];
        return true;
    }
}

TapeMachineSlot::TapeMachineSlot (int type, int variant)
{
    configure (type, variant);
}

TapeMachineSlot::TapeMachineSlot (int type, int variant, juce::dsp::ConvolutionMessageQueue& loaderQueue)
    : convolution (headSize, loaderQueue)
{
    configure (type, variant);
}

void TapeMachineSlot::configure (int type, int variant)
{
    // The convolution's transforms must come from the engine that allocates nothing while processing.
    // The call is made in every build, not inside an assertion, so it also keeps that engine's
    // registration linked into every binary that holds a machine.
    if (! FftwEngine::isRegistered())
        jassertfalse;

    MachineSettings settings {};
    const bool known = findMachine (type, variant, settings);

    // An unknown pair loads no response and keeps both gains at their initial 1.0, but still gets
    // oversamplers and hysteresis set to 0.5 for drive, width and saturation.
    if (known)
    {
        // The response is used untrimmed and unnormalised, at its stored level; the 0 asks for its
        // whole length.
        convolution.loadImpulseResponse (settings.impulseResponse,
                                         static_cast<size_t> (settings.impulseResponseSize),
                                         settings.stereo ? juce::dsp::Convolution::Stereo::yes
                                                         : juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no,
                                         0,
                                         juce::dsp::Convolution::Normalise::no);
        inGain = settings.inGain;
        outGain = settings.outGain;
    }

    // Only the shelf's frequency and gain are stored here; they become coefficients in prepare,
    // once the sample rate is known.
    shelfFrequency = 25.0f;
    shelfGain = 0.063095726f;

    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        // Oversampler i gets i doubling stages, so the five run at 1x, 2x, 4x, 8x and 16x. All are
        // built here, so a later switch only changes an index. Integer latency lets their latency
        // be reported as whole host samples.
        oversamplers[i] = std::make_unique<juce::dsp::Oversampling<float>> (
            2, i, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversamplers[i]->setUsingIntegerLatency (true);
    }

    const float drive = known ? settings.drive : 0.5f;
    const float width = known ? settings.width : 0.5f;
    const float saturation = known ? settings.saturation : 0.5f;

    for (auto& h : hysteresis)
    {
        // Both channels get identical settings and start on the NR4 solver until setSolverMode
        // changes it.
        h.setParameters (drive, width, saturation);
        h.setSolver (HysteresisSolver::NR4);
    }
}

void TapeMachineSlot::setOversamplingIndex (int index) noexcept
{
    if (index < 0 || index >= numOversamplers)
        return;

    // The index is stored before the early return, so process and getLatencySamples follow it even
    // when no re-rating is needed.
    requestedIndex = index;

    if (index == appliedIndex)
        return;

    factor = 1 << index;
    appliedIndex = index;

    // Uses the float sampleRate stored by prepare, or 44100 before any prepare. For example, 48000
    // Hz at index 3 gives factor 8 and a hysteresis rate of 384000 Hz.
    const auto hysteresisRate = static_cast<double> (static_cast<float> (factor) * sampleRate);

    for (auto& h : hysteresis)
        h.setSampleRate (hysteresisRate);
}

void TapeMachineSlot::setSolverMode (int mode) noexcept
{
    for (auto& h : hysteresis)
        h.setSolver (mode);
}

int TapeMachineSlot::getLatencySamples() const noexcept
{
    // Reads the convolution's live latency and the requested oversampler, so it reflects an index
    // change at once.
    return convolution.getLatency()
         + static_cast<int> (oversamplers[(size_t) requestedIndex]->getLatencyInSamples())
         + extraLatencySamples;
}

int TapeMachineSlot::getLatencySamples (int oversamplingIndex) const noexcept
{
    // Out-of-range indices are clamped here rather than ignored: index 9 reports the 16x
    // oversampler. The convolution latency comes from the value saved in prepare.
    const auto index = static_cast<size_t> (juce::jlimit (0, numOversamplers - 1, oversamplingIndex));
    return preparedConvolutionLatency
         + static_cast<int> (oversamplers[index]->getLatencyInSamples())
         + extraLatencySamples;
}

void TapeMachineSlot::prepare (double newSampleRate, int blockSize)
{
    sampleRate = static_cast<float> (newSampleRate);
    // factor and appliedIndex follow the requested index, so a later setOversamplingIndex with
    // that same index skips re-rating.
    factor = 1 << requestedIndex;

    for (auto& oversampler : oversamplers)
        oversampler->initProcessing (static_cast<size_t> (blockSize));

    appliedIndex = requestedIndex;

    // For example, 44100 Hz at index 2 gives the hysteresis a rate of 176400 Hz.
    for (auto& h : hysteresis)
        h.setSampleRate (static_cast<double> (factor) * newSampleRate);

    // Always two channels, the most process accepts.
    const juce::dsp::ProcessSpec processSetup { newSampleRate, static_cast<juce::uint32> (blockSize), 2 };
    convolution.prepare (processSetup);
    // Saved so the index-taking latency query never has to ask the convolution.
    preparedConvolutionLatency = convolution.getLatency();

    *lowShelf.state = *juce::dsp::IIR::Coefficients<float>::makeLowShelf (newSampleRate, shelfFrequency,
                                                                          0.70710677f, shelfGain);
    // The coefficients, with a Q of 0.70710677, are written into the duplicator's shared state
    // before prepare sets up its per-channel filters.
    lowShelf.prepare (processSetup);
}

void TapeMachineSlot::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    jassert (numChannels == 1 || numChannels == 2);

    // Input gain is applied at the host rate before upsampling, so the hysteresis sees the scaled
    // signal.
    buffer.applyGain (inGain);

    juce::dsp::AudioBlock<float> block (buffer);
    auto oversampled = oversamplers[(size_t) requestedIndex]->processSamplesUp (block);

    processHysteresis (oversampled, numChannels);

    // Downsampling writes back into the host block, so the shelf and the convolution run at the
    // host rate.
    oversamplers[(size_t) requestedIndex]->processSamplesDown (block);

    lowShelf.process (juce::dsp::ProcessContextReplacing<float> (block));
    convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

    buffer.applyGain (outGain);
}

void TapeMachineSlot::processHysteresis (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    const auto numSamples = block.getNumSamples();
    auto& left = hysteresis[0];
    auto& right = hysteresis[1];

    // The Newton-Raphson solver steps both channels at once, which costs little more than one.
    // A mono block pairs the left channel with itself, so it sounds exactly like the left of a
    // stereo block.
    if (JilesAthertonHysteresis::canSolveAsPair (left, right))
    {
        auto& second = numChannels == 2 ? right : left;
        auto* leftSamples = block.getChannelPointer (0);
        auto* rightSamples = numChannels == 2 ? block.getChannelPointer (1) : leftSamples;

        // One call per block: the solver keeps the pair's constants and state in registers throughout.
        JilesAthertonHysteresis::solveNewtonRaphsonPairBlock (left, leftSamples, second, rightSamples,
                                                              numSamples, derivativeAlpha);

        return;
    }

    // Used when the pair cannot be solved together: each channel runs its own solver one sample at
    // a time.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& h = hysteresis[(size_t) ch];
        auto* samples = block.getChannelPointer ((size_t) ch);
        // Per-channel constant of the alpha transform: with alpha 0.8 it is 1.8 divided by h.T.
        const double scale = (1.0 + derivativeAlpha) / h.T;

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = static_cast<double> (samples[i]);
            // The previous derivative times -0.8, plus the scaled change in input. For example, a
            // previous derivative of 0, a previous input of 0 and x = 0.1 give 0.18 / h.T.
            const double H_d = h.H_d_n1 * -derivativeAlpha + (x - h.H_n1) * scale;
            // The solver is called through the channel's member pointer, and its result is
            // screened against upperLimit before it is kept or output.
            const double M = JilesAthertonHysteresis::screened ((h.*h.solver) (x, H_d), h.upperLimit);

            h.M_n1 = M;
            // The next sample's history stores x and H_d as passed through carried, while M is
            // kept as screened.
            h.H_n1 = JilesAthertonHysteresis::carried (x);
            h.H_d_n1 = JilesAthertonHysteresis::carried (H_d);
            samples[i] = static_cast<float> (M);
        }
    }
}

void TapeMachineSlot::reset() noexcept
{
    // All five oversamplers are cleared, so switching index after a reset also starts from clear
    // state.
    for (auto& oversampler : oversamplers)
        oversampler->reset();

    convolution.reset();

    for (auto& h : hysteresis)
        h.reset();

    // Gains, factor and rates are kept; only signal state is cleared.
    lowShelf.reset();
}
