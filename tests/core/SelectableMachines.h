#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/StavelAudioProcessor.h"

// The four machine switches, and a processor at its defaults with one machine and one "os" setting
// chosen and prepared, the way the machine measurements want it.
namespace SelectableMachines
{
    inline const char* const switches[] = { "TypeA power", "TypeB power", "TypeC power", "TypeD power" };

    inline std::string switchName (const testing::TestParamInfo<const char*>& parameter)
    {
        return juce::String (parameter.param).removeCharacters (" ").toStdString();
    }

    inline void setParameter (StavelAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    inline void prepareWithMachine (StavelAudioProcessor& processor, const char* machine, int oversampling,
                                    double sampleRate, int blockSize)
    {
        for (const auto* other : switches)
            setParameter (processor, other, other == machine ? 1.0f : 0.0f);

        setParameter (processor, "os", static_cast<float> (oversampling));
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }
}
