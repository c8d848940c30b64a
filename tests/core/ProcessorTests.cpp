#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"

TEST (Processor, AnswersTheHostsQuestions)
{
    StavelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "VorlundV2");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_FALSE (processor.acceptsMidi());
}

#include "tests/support/AllocationCounter.h"
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
    void* volatile escaped = nullptr;
}

TEST (AllocationCounter, SeesOperatorNewAndMalloc)
{
    AllocationCounter counter;
    auto* p = new int (3);
    escaped = p;
    delete p;
    juce::HeapBlock<float> block (16);
    escaped = block.get();
    EXPECT_EQ (counter.count(), 2u);
}
