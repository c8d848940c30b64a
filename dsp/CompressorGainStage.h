#pragma once

#include "dsp/AttackReleaseEnvelope.h"
#include "dsp/OnePoleSmoother.h"
#include "dsp/SaturationStage.h"

#include <cmath>

// Turns the level of a stereo pair into a gain in decibels, shapes it with attack and release,
// optionally saturates the pair by how hard it is being held down, and applies the gain in place.
template <typename Sample>
class BasicCompressorGainStage final
{
public:
    virtual void prepare (float newSampleRate) noexcept
    {
        const auto rate = static_cast<Sample> (newSampleRate);

        primaryEnvelope.setSampleRate (rate);
        secondaryEnvelope.setSampleRate (rate);
        saturation.envelope.setSampleRate (rate);
        saturation.mixSmoother.setSampleRate (rate);
        rmsSmoother.setSampleRate (rate);
        ratioSmoother.setSampleRate (rate);
        thresholdSmoother.setSampleRate (rate);
    }

    // Forgets everything heard: no gain reduction, no bend, the control glides on their targets.
    void reset() noexcept
    {
        primaryEnvelope.reset (Sample (0));
        secondaryEnvelope.reset (Sample (0));
        saturation.reset();
        rmsSmoother.reset (Sample (0));
        ratioSmoother.reset (ratio);
        thresholdSmoother.reset (thresholdDecibels);
        gainDecibels = Sample (0);
    }

    void process (Sample* left, Sample* right, Sample key) noexcept
    {
        auto level = externalKey ? std::abs (key)
                                 : (std::abs (*left) + std::abs (*right)) * Sample (0.5);

        if (rmsDetection)
        {
            const auto meanSquare = rmsSmoother.next (level * level);
            level = std::sqrt (meanSquare > Sample (0) ? meanSquare : Sample (0)); // NaN counts as 0
        }

        const auto levelDecibels = level < floorLevel ? floorDecibels
                                                      : Sample (20) * std::log10 (level);

        // Threshold before ratio, every sample: both glides advance in lockstep.
        const auto threshold = thresholdSmoother.next (thresholdDecibels);
        const auto smoothedRatio = ratioSmoother.next (ratio);
        const auto slope = Sample (1) - Sample (1) / smoothedRatio;

        // The knee is placed by its own edges, not by the gliding threshold.
        const auto computed = (kneeWidth > Sample (0) && kneeLower < levelDecibels && levelDecibels < kneeUpper)
                                ? (levelDecibels - kneeLower) / kneeWidth * Sample (0.5) * slope * (kneeLower - levelDecibels)
                                : (threshold - levelDecibels) * slope;

        // -min (0, computed), written so that a NaN passes on and the envelope below can hold.
        const auto reduction = -(computed > Sample (0) ? Sample (0) : computed);

        Sample smoothed;

        if (twoStageRelease)
        {
            const auto fast = primaryEnvelope.process (reduction);
            const auto slow = secondaryEnvelope.process (reduction);
            smoothed = (Sample (1) - releaseBlend) * fast + releaseBlend * slow;
        }
        else
        {
            smoothed = primaryEnvelope.process (reduction);
        }

        gainDecibels = -smoothed;

        if (saturationEnabled)
        {
            // Full saturation is reached at the saturation threshold and stays there below it.
            const auto held = saturationThresholdDecibels > gainDecibels ? saturationThresholdDecibels : gainDecibels;
            saturation.amount = held / saturationThresholdDecibels * Sample (100) * saturationBlend;
            saturation.process (left, right);
        }

        // The gain goes onto the saturated pair; the detector saw the pair before both.
        const auto gain = std::pow (Sample (10), gainDecibels / Sample (20));
        *left *= gain;
        *right *= gain;
    }

    Sample ratio = Sample (1);
    Sample thresholdDecibels = Sample (0);
    Sample gainDecibels = Sample (0);
    Sample kneeWidth = Sample (0);
    Sample kneeLower = Sample (0);
    Sample kneeUpper = Sample (0);
    bool saturationEnabled = false;
    Sample saturationBlend = Sample (0);
    Sample saturationThresholdDecibels = Sample (-12);
    Sample releaseBlend = Sample (0.5);
    bool twoStageRelease = false;
    bool rmsDetection = false;
    bool externalKey = false;
    Sample floorDecibels = Sample (-96);
    Sample floorLevel = std::pow (Sample (10), Sample (-4.8)); // -96 dB, in this stage's own precision
    BasicAttackReleaseEnvelope<Sample> primaryEnvelope;   // instant both ways until the owner sets times
    BasicAttackReleaseEnvelope<Sample> secondaryEnvelope;
    BasicSaturationStage<Sample> saturation;
    BasicOnePoleSmoother<Sample> rmsSmoother { rmsAveragingMs, Sample (TimeCoefficient::timeConstantNumerator), Sample (0) };
    BasicOnePoleSmoother<Sample> ratioSmoother { controlGlideMs, Sample (TimeCoefficient::settlingNumerator), Sample (1) };
    BasicOnePoleSmoother<Sample> thresholdSmoother { controlGlideMs, Sample (TimeCoefficient::settlingNumerator), Sample (0) };

private:
    static constexpr Sample rmsAveragingMs = Sample (30);
    static constexpr Sample controlGlideMs = Sample (20);
};

using CompressorGainStage = BasicCompressorGainStage<float>;
using DoubleCompressorGainStage = BasicCompressorGainStage<double>;
