#pragma once

// Placeholder until the stepped compressor lands: passes audio untouched.
class FloatCompressor
{
public:
    void prepare (float) {}
    void setAttackIndex (int) {}
    void setReleaseIndex (int) {}
    void setRatioIndex (int) {}
    void setInputGainDecibels (float) {}
    void setOutputGainDecibels (float) {}
    void setExternalKey (bool) {}
    void processStereo (float*, float*, float) {}
    void processMono (float*, float) {}
    float getGainReductionDecibels() const { return 0.0f; }
};
