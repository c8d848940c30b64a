#pragma once

#include "dsp/CompressorGainStage.h"
#include "dsp/OnePoleSmoother.h"

#include <array>
#include <cmath>
#include <cstddef>

// The compressor's working part: gliding input, output and key gains around one gain stage, and
// the step tables through which attack, release and ratio are chosen.
template <typename Sample>
class BasicCompressorEngine final
{
public:
    // Index -> time or ratio. Kept in single precision: the double-precision compressor widens
    // these same values. Attack 0 is deliberately slow next to its neighbour, and ratio 6 (16:1)
    // sits below ratio 5 (20:1) because it is the saturated setting, not a harder one.
    static constexpr std::array<float, 9> attackTimesMs { 10.0f, 0.8f, 0.67f, 0.54f, 0.41f, 0.28f, 0.15f, 0.02f, 0.0f };
    static constexpr std::array<float, 8> releaseTimesMs { 1100.0f, 925.0f, 750.0f, 575.0f, 400.0f, 225.0f, 50.0f, 0.0f };
    static constexpr std::array<float, 7> ratios { 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 20.0f, 16.0f };
    static constexpr int saturatedRatioIndex = 6;

    BasicCompressorEngine() noexcept
    {
        gainStage.thresholdDecibels = Sample (0);
        gainStage.saturationBlend = Sample (0);
        gainStage.kneeWidth = Sample (0);
        gainStage.kneeLower = Sample (0);
        gainStage.kneeUpper = Sample (0);
        gainStage.saturationEnabled = true;
        gainStage.saturationThresholdDecibels = saturationThresholdDecibels;
        gainStage.twoStageRelease = false;

        // Only the numerators change: with both times at 0 the coefficients stay 1 (instant)
        // until the attack and release are chosen.
        gainStage.primaryEnvelope.numerator = Sample (TimeCoefficient::timeConstantNumerator);
        gainStage.secondaryEnvelope.numerator = Sample (TimeCoefficient::timeConstantNumerator);
    }

    virtual void processMono (Sample* x, Sample key) noexcept
    {
        auto copy = *x;
        processStereo (x, &copy, key);
    }

    void processStereo (Sample* left, Sample* right, Sample key) noexcept
    {
        // The key gain only glides while the key is listened to.
        if (gainStage.externalKey)
            key *= keyGainSmoother.next (keyGainTarget);

        const auto inputGain = inputGainSmoother.next (inputGainTarget);
        *left *= inputGain;
        *right *= inputGain;

        gainStage.process (left, right, key);

        // Input and output gains usually move in opposite directions (the threshold control); two
        // separate glides would swell their product in between. So the product glides, and the
        // output gain is what remains of it once the input gain is taken out. Both settled, the
        // output gain is exactly its target again.
        const auto outputGain = gainsGliding ? glidingOutputGain (inputGain) : outputGainTarget;

        *left *= outputGain;
        *right *= outputGain;
    }

    // Coefficients are recomputed for the new rate; envelopes and glides carry on where they are.
    void prepare (float sampleRate) noexcept
    {
        const auto rate = static_cast<Sample> (sampleRate);

        inputGainSmoother.setSampleRate (rate);
        gainStage.prepare (sampleRate);
        gainProductSmoother.setSampleRate (rate);
        keyGainSmoother.setSampleRate (rate);
    }

    // Starts again from rest with the current settings: the gain stage forgets what it heard and
    // the gains stand on their targets.
    void reset() noexcept
    {
        gainStage.reset();
        inputGainSmoother.reset (inputGainTarget);
        gainProductSmoother.reset (gainProductTarget);
        gainsGliding = false;
        keyGainSmoother.reset (keyGainTarget);
    }

    // The threshold sits at 0 dB inside the stage, so the input gain is the threshold control;
    // it scales the key too, so that a key stays aligned with the signal it stands for.
    void setInputGainDecibels (Sample decibels) noexcept
    {
        const auto gain = decibelsToGain (decibels);
        inputGainTarget = gain;
        keyGainTarget = gain;
        gainProductTarget = inputGainTarget * outputGainTarget;
        gainsGliding = true;
    }

    void setOutputGainDecibels (Sample decibels) noexcept
    {
        outputGainTarget = decibelsToGain (decibels);
        gainProductTarget = inputGainTarget * outputGainTarget;
        gainsGliding = true;
    }

    // An index outside its table is ignored, so a stray value cannot read past the table.
    void setAttackIndex (int index) noexcept
    {
        if (! isValidIndex (index, attackTimesMs))
            return;

        auto& envelope = gainStage.primaryEnvelope;
        envelope.attackMs = static_cast<Sample> (attackTimesMs[static_cast<size_t> (index)]);
        envelope.attackCoefficient = TimeCoefficient::compute (envelope.attackMs, envelope.numerator, envelope.sampleRate);
    }

    void setReleaseIndex (int index) noexcept
    {
        if (! isValidIndex (index, releaseTimesMs))
            return;

        auto& envelope = gainStage.primaryEnvelope;
        envelope.releaseMs = static_cast<Sample> (releaseTimesMs[static_cast<size_t> (index)]);
        envelope.releaseCoefficient = TimeCoefficient::compute (envelope.releaseMs, envelope.numerator, envelope.sampleRate);
    }

    void setRatioIndex (int index) noexcept
    {
        if (! isValidIndex (index, ratios))
            return;

        gainStage.ratio = static_cast<Sample> (ratios[static_cast<size_t> (index)]);
        gainStage.saturationBlend = Sample (index == saturatedRatioIndex ? 100 : 0) / Sample (100);
    }

    BasicCompressorGainStage<Sample> gainStage;
    Sample inputGainTarget = Sample (1);
    BasicOnePoleSmoother<Sample> inputGainSmoother { gainGlideMs, Sample (TimeCoefficient::settlingNumerator), Sample (1) };
    Sample outputGainTarget = Sample (1);
    Sample gainProductTarget = Sample (1);
    BasicOnePoleSmoother<Sample> gainProductSmoother { gainGlideMs, Sample (TimeCoefficient::settlingNumerator), Sample (1) };
    // Set by the gain setters; cleared once the input gain and the product have both arrived.
    bool gainsGliding = false;
    Sample keyGainTarget = Sample (1);
    BasicOnePoleSmoother<Sample> keyGainSmoother { gainGlideMs, Sample (TimeCoefficient::settlingNumerator), Sample (1) };

private:
    static constexpr Sample gainGlideMs = Sample (20);

    // Kept out of line, so that once the gains have arrived the per-sample path costs no more than
    // the flag. The product's glide only steps while it runs; it stops on its target exactly, in
    // the state a further step would leave it in.
    [[gnu::cold, gnu::noinline]] Sample glidingOutputGain (Sample inputGain) noexcept
    {
        const auto product = gainProductSmoother.next (gainProductTarget);
        gainsGliding = product != gainProductTarget || inputGain != inputGainTarget;

        if (! gainsGliding)
        {
            gainProductSmoother.previous = gainProductTarget;
            return outputGainTarget;
        }

        return inputGain > Sample (0) ? product / inputGain : outputGainTarget;
    }

    // Saturation is fully in once the gain is held down by this much.
    static constexpr Sample saturationThresholdDecibels = Sample (-6);

    static Sample decibelsToGain (Sample decibels) noexcept
    {
        return std::pow (Sample (10), decibels / Sample (20));
    }

    template <typename Table>
    static bool isValidIndex (int index, const Table& table) noexcept
    {
        return index >= 0 && static_cast<size_t> (index) < table.size();
    }
};

using CompressorEngine = BasicCompressorEngine<float>;
using DoubleCompressorEngine = BasicCompressorEngine<double>;
