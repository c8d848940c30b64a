#include "dsp/RmsWindow.h"

#include <cmath>

namespace
{
    constexpr float maximumLength = 4294967296.0f;
}

void RmsWindow::prepare (float sampleRate, float blockSize, int windowMs)
{
    const auto blocks = static_cast<float> (windowMs) * sampleRate / (blockSize * 1000.0f);

    // A block size of 0 (or any other nonsense) asks for an endless ring; it gets none.
    const auto valid = std::isfinite (blocks) && blocks >= 1.0f && blocks < maximumLength;
    const auto length = valid ? static_cast<size_t> (blocks) : size_t { 0 };

    ring.assign (length, 0.0f);
    writeIndex = 0;
}

float RmsWindow::getRms() const noexcept
{
    if (ring.empty())
        return 0.0f;

    auto sum = 0.0f;

    for (auto square : ring)
        sum += square;

    return std::sqrt (sum / static_cast<float> (ring.size()));
}
