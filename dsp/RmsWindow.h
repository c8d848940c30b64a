#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of squared per-block values spanning a fixed time, with the root mean square over it.
class RmsWindow
{
public:
    // Sizes the ring to cover windowMs of blocks and zeroes it. Allocates; call outside processing.
    void prepare (float sampleRate, float blockSize, int windowMs);

    void push (float x) noexcept
    {
        if (ring.empty())
            return;

        ring[static_cast<size_t> (writeIndex)] = x * x;

        if (++writeIndex == ring.size())
            writeIndex = 0;
    }

    // Every slot counts, including those not written since prepare.
    float getRms() const noexcept;

private:
    uint64_t writeIndex = 0;
    std::vector<float> ring;
};
