#pragma once

// A bus compressor driven sample by sample, for one sample type. The sample rate is single
// precision for every sample type.
template <typename Sample>
class SteppedCompressor
{
public:
    virtual ~SteppedCompressor() = 0;

    virtual void prepare (float sampleRate) = 0;
    virtual void processMono (Sample* x, Sample key) = 0;
    virtual void processStereo (Sample* left, Sample* right, Sample key) = 0;
    virtual void setExternalKey (bool on) = 0;
};

template <typename Sample>
inline SteppedCompressor<Sample>::~SteppedCompressor() = default;
