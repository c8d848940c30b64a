#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/AudioChecks.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// Hostile input through the whole processor: every stage has to come back from whatever a host
// hands over, and switching the power back on must not replay what was left in the chain.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    const char* const machineSwitches[] = { "TypeA power", "TypeB power", "TypeC power", "TypeD power" };

    void setParameter (StavelAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A prepared processor with one machine, one "os" choice and one drive; everything else at its
    // default. Its machines' responses are installed before it is handed out.
    std::unique_ptr<StavelAudioProcessor> makeProcessor (int machine, int oversampling, float drive)
    {
        auto processor = std::make_unique<StavelAudioProcessor>();

        for (int m = 0; m < 4; ++m)
            setParameter (*processor, machineSwitches[m], m == machine ? 1.0f : 0.0f);

        setParameter (*processor, "os", static_cast<float> (oversampling));
        setParameter (*processor, "knob1", drive);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> silence (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 100; ++block)
        {
            silence.clear();
            processor->processBlock (silence, midi);
            juce::Thread::sleep (1);
        }

        return processor;
    }

    using Signal = std::function<float (int64_t sample, int channel)>;

    // Feeds `length` samples of the signal (indexed from `start`) in host blocks; returns the output.
    std::vector<float> render (StavelAudioProcessor& processor, const Signal& signal, int64_t start, int length)
    {
        std::vector<float> output;
        output.reserve ((size_t) length * 2);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int offset = 0; offset < length; offset += blockSize)
        {
            const int n = juce::jmin (blockSize, length - offset);
            block.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, signal (start + offset + i, ch));

            processor.processBlock (block, midi);

            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    output.push_back (block.getSample (ch, i));
        }

        return output;
    }

    // Interleaved stereo, sample frames [from, to).
    double rmsDecibels (const std::vector<float>& output, int from, int to)
    {
        double sum = 0.0;

        for (int i = from * 2; i < to * 2; ++i)
            sum += static_cast<double> (output[(size_t) i]) * output[(size_t) i];

        return 10.0 * std::log10 (sum / (2.0 * (to - from)) + 1.0e-30);
    }

    int firstFiniteFrameAfterWhichAllAreFinite (const std::vector<float>& output)
    {
        int frame = 0;

        for (size_t i = 0; i < output.size(); ++i)
            if (! std::isfinite (output[i]))
                frame = static_cast<int> (i / 2) + 1;

        return frame;
    }

    float peak (const std::vector<float>& output, int from = 0)
    {
        float largest = 0.0f;

        for (size_t i = (size_t) from * 2; i < output.size(); ++i)
            largest = std::isfinite (output[i]) ? std::max (largest, std::abs (output[i]))
                                                : std::numeric_limits<float>::infinity();

        return largest;
    }

    // A 1 kHz sine at -20 dBFS on both channels: the ordinary programme around the bad input.
    float sine (int64_t sample)
    {
        return 0.1f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) sample / sampleRate));
    }

    constexpr int contextLength = static_cast<int> (0.3 * sampleRate);
    constexpr int recoveryLength = static_cast<int> (1.0 * sampleRate);
    constexpr int finiteWithin = static_cast<int> (0.05 * sampleRate);
    constexpr int levelWindow = static_cast<int> (0.1 * sampleRate);

    struct Setting
    {
        int machine, oversampling;
    };

    std::string describe (const testing::TestParamInfo<Setting>& info)
    {
        return std::string ("Type") + "ABCD"[info.param.machine] + "_os" + std::to_string (info.param.oversampling);
    }

    std::vector<Setting> everySetting()
    {
        std::vector<Setting> settings;

        for (int machine = 0; machine < 4; ++machine)
            for (int oversampling = 0; oversampling < 4; ++oversampling)
                settings.push_back ({ machine, oversampling });

        return settings;
    }

    struct HostileInput : testing::TestWithParam<Setting> {};
}

// One bad sample inside a sine: the output is finite again within 50 ms and back at the clean
// render's level a second later, for every drive.
TEST_P (HostileInput, OneBadSampleIsForgotten)
{
    const auto [machine, oversampling] = GetParam();
    const float inf = std::numeric_limits<float>::infinity();
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f, 2.0f, 1000.0f, 3.0e38f };

    for (float drive : { 0.0f, 12.0f, 24.0f })
    {
        auto processor = makeProcessor (machine, oversampling, drive);
        int64_t clock = 0;
        const int length = contextLength + recoveryLength;

        const auto clean = render (*processor, [] (int64_t s, int) { return sine (s); }, clock, length);
        clock += length;
        const double cleanLevel = rmsDecibels (clean, length - levelWindow, length);

        for (float bad : badValues)
        {
            const int64_t badSample = clock + contextLength;
            const auto output = render (*processor, [&] (int64_t s, int) { return s == badSample ? bad : sine (s); }, clock, length);
            clock += length;

            SCOPED_TRACE (testing::Message() << "drive " << drive << ", bad sample " << bad);
            EXPECT_LE (firstFiniteFrameAfterWhichAllAreFinite (output), contextLength + finiteWithin);
            EXPECT_NEAR (rmsDecibels (output, length - levelWindow, length), cleanLevel, 0.1);
        }
    }
}

// Full-scale noise and square waves never drive the output past +6 dBFS, and a sine that follows
// them comes out at its clean level within a second.
TEST_P (HostileInput, FullScaleInputStaysBoundedAndLetsGo)
{
    const auto [machine, oversampling] = GetParam();
    const int stressLength = static_cast<int> (0.5 * sampleRate);

    for (float drive : { 0.0f, 12.0f, 24.0f })
    {
        auto processor = makeProcessor (machine, oversampling, drive);
        const int length = recoveryLength;
        const auto clean = render (*processor, [] (int64_t s, int) { return sine (s); }, 0, length);
        const double cleanLevel = rmsDecibels (clean, length - levelWindow, length);

        juce::Random random (machine * 100 + oversampling * 10 + (int) drive);
        const Signal noise = [&random] (int64_t, int) { return random.nextFloat() * 2.0f - 1.0f; };
        const Signal square = [] (int64_t s, int) { return (s / 120) % 2 == 0 ? 1.0f : -1.0f; };
        int64_t clock = length;

        for (const auto* stress : { &noise, &square })
        {
            const auto loud = render (*processor, *stress, clock, stressLength);
            clock += stressLength;
            const auto after = render (*processor, [] (int64_t s, int) { return sine (s); }, clock, length);
            clock += length;

            SCOPED_TRACE (testing::Message() << "drive " << drive << (stress == &noise ? ", noise" : ", square"));
            EXPECT_LE (peak (loud), 5.0f);
            EXPECT_LE (peak (after), 5.0f);
            EXPECT_NEAR (rmsDecibels (after, length - levelWindow, length), cleanLevel, 0.1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryMachineAndOversampling, HostileInput, testing::ValuesIn (everySetting()), describe);

// Power that comes back on starts from a clean chain: on silent input nothing of the audio that
// was playing before the power went off comes out again.
// The chain sits out a while, through its own power switch or the host's bypass, then plays again
// on silence: nothing of what it held before may come back.
TEST (PowerOn, StartsFromACleanChain)
{
    for (const bool hostBypass : { false, true })
    {
        for (int oversampling : { 0, 3 })
        {
            auto processor = makeProcessor (3, oversampling, 24.0f);
            juce::Random random (5);
            render (*processor, [&random] (int64_t, int) { return random.nextFloat() * 1.6f - 0.8f; }, 0, 24000);

            if (hostBypass)
            {
                juce::AudioBuffer<float> silence (2, blockSize);
                juce::MidiBuffer midi;

                for (int i = 0; i < 4; ++i)
                {
                    silence.clear();
                    processor->processBlockBypassed (silence, midi);
                }
            }
            else
            {
                setParameter (*processor, "poweR power", 0.0f);
                render (*processor, [] (int64_t, int) { return 0.0f; }, 0, 4 * blockSize);
                setParameter (*processor, "poweR power", 1.0f);
            }

            const auto output = render (*processor, [] (int64_t, int) { return 0.0f; }, 0, 4 * blockSize);
            EXPECT_LT (peak (output), 1.0e-6f) << (hostBypass ? "host bypass" : "power switch") << ", os " << oversampling;
        }
    }
}

// The reset that power-on makes happens on the audio thread, so it must not allocate either.
TEST (PowerOn, ResetAllocatesNothing)
{
    auto processor = makeProcessor (0, 2, 12.0f);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int round = 0; round < 3; ++round)
    {
        setParameter (*processor, "poweR power", 0.0f);
        block.clear();
        processor->processBlock (block, midi);
        setParameter (*processor, "poweR power", 1.0f);

        AllocationCounter counter;
        processor->processBlock (block, midi);
        EXPECT_EQ (counter.count(), 0u);
    }
}
