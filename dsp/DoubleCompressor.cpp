/*
 * Forwards the preparation and every setting to the DoubleCompressorEngine made in the
 * constructor, which is held through a const unique_ptr, so the engine is never null and never
 * replaced while the compressor lives.
 */
#include "dsp/DoubleCompressor.h"

DoubleCompressor::DoubleCompressor() : engine (std::make_unique<DoubleCompressorEngine>()) {}

DoubleCompressor::~DoubleCompressor() = default;

void DoubleCompressor::prepare (float sampleRate) noexcept { engine->prepare (sampleRate); }

// Both gains reach the engine in decibels, unchanged; any conversion happens there.
void DoubleCompressor::setInputGainDecibels (double decibels) noexcept { engine->setInputGainDecibels (decibels); }
void DoubleCompressor::setOutputGainDecibels (double decibels) noexcept { engine->setOutputGainDecibels (decibels); }

void DoubleCompressor::setAttackIndex (int index) noexcept { engine->setAttackIndex (index); }
void DoubleCompressor::setReleaseIndex (int index) noexcept { engine->setReleaseIndex (index); }
void DoubleCompressor::setRatioIndex (int index) noexcept { engine->setRatioIndex (index); }
