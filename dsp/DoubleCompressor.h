#pragma once

#include "dsp/CompressorEngine.h"
#include "dsp/SteppedCompressor.h"

#include <memory>

// The bus compressor computed in double precision throughout, with the same steps, tables and
// voicing constants as FloatCompressor; it has no gain-reduction read-out.
class DoubleCompressor final : public SteppedCompressor<double>
{
public:
    DoubleCompressor();
    ~DoubleCompressor() override;

    void prepare (float sampleRate) noexcept override;

    void processMono (double* x, double key) noexcept override
    {
        engine->processMono (x, key);
    }

    void processStereo (double* left, double* right, double key) noexcept override
    {
        engine->processStereo (left, right, key);
    }

    void setExternalKey (bool on) noexcept override
    {
        engine->gainStage.externalKey = on;
    }

    void setInputGainDecibels (double decibels) noexcept;
    void setOutputGainDecibels (double decibels) noexcept;

    // Attack 0 to 8, release 0 to 7, ratio 0 to 6 (6 is 16:1 with saturation); others are ignored.
    void setAttackIndex (int index) noexcept;
    void setReleaseIndex (int index) noexcept;
    void setRatioIndex (int index) noexcept;

private:
    const std::unique_ptr<DoubleCompressorEngine> engine;
};
