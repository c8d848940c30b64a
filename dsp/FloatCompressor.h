#pragma once

#include "dsp/CompressorEngine.h"
#include "dsp/SteppedCompressor.h"

#include <memory>

// The single-precision bus compressor: attack, release and ratio chosen by step, input and output
// gains in decibels, processed in place one sample (pair) at a time.
class FloatCompressor final : public SteppedCompressor<float>
{
public:
    FloatCompressor();
    ~FloatCompressor() override;

    void prepare (float sampleRate) noexcept override;

    void processMono (float* x, float key) noexcept override
    {
        engine->processMono (x, key);
    }

    void processStereo (float* left, float* right, float key) noexcept override
    {
        engine->processStereo (left, right, key);
    }

    void setExternalKey (bool on) noexcept override
    {
        engine->gainStage.externalKey = on;
    }

    // Back to rest with the current settings (see CompressorEngine::reset).
    void reset() noexcept { engine->reset(); }

    void setInputGainDecibels (float decibels) noexcept;
    void setOutputGainDecibels (float decibels) noexcept;

    // Attack 0 to 8, release 0 to 7, ratio 0 to 6 (6 is 16:1 with saturation); others are ignored.
    void setAttackIndex (int index) noexcept;
    void setReleaseIndex (int index) noexcept;
    void setRatioIndex (int index) noexcept;

    // The gain of the last processed sample in dB: 0 or negative.
    float getGainReductionDecibels() const noexcept { return engine->gainStage.gainDecibels; }

    // Read-only view of the working state, for inspection.
    const CompressorEngine& getEngine() const noexcept { return *engine; }

private:
    const std::unique_ptr<CompressorEngine> engine;
};
