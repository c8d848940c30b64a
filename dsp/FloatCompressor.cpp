/*
 * Forwards the preparation and every setting to the CompressorEngine made in the constructor and
 * held through a const unique_ptr, so every call finds the same engine, never null.
 */
#include "dsp/FloatCompressor.h"

FloatCompressor::FloatCompressor() : engine (std::make_unique<CompressorEngine>()) {}

FloatCompressor::~FloatCompressor() = default;

void FloatCompressor::prepare (float sampleRate) noexcept { engine->prepare (sampleRate); }

// Both gains go through as single-precision decibels, unchanged; any conversion to linear happens
// in the engine.
void FloatCompressor::setInputGainDecibels (float decibels) noexcept { engine->setInputGainDecibels (decibels); }
void FloatCompressor::setOutputGainDecibels (float decibels) noexcept { engine->setOutputGainDecibels (decibels); }

void FloatCompressor::setAttackIndex (int index) noexcept { engine->setAttackIndex (index); }
void FloatCompressor::setReleaseIndex (int index) noexcept { engine->setReleaseIndex (index); }
void FloatCompressor::setRatioIndex (int index) noexcept { engine->setRatioIndex (index); }
