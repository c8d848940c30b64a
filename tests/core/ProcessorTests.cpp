#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"

TEST (Processor, AnswersTheHostsQuestions)
{
    StavelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "VorlundV2");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_FALSE (processor.acceptsMidi());
}
