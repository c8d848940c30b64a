/*
 * Checks three process-wide properties of the processor: what it reports to a host, whether the
 * AllocationCounter used by the real-time tests sees every allocation function a library might
 * call, and how many threads each instance adds. Each allocator case runs inside its own
 * AllocationCounter scope, so the counter is built before the allocation and read after it. The
 * thread test measures from a baseline taken once the first instance exists.
 */
#include <gtest/gtest.h>

#include "core/StavelAudioProcessor.h"

TEST (Processor, AnswersTheHostsQuestions)
{
    StavelAudioProcessor processor;
    // Name, program count and MIDI flag are fixed answers, checked on a processor that was never
    // prepared.
    EXPECT_EQ (processor.getName(), "VorlundV2");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_FALSE (processor.acceptsMidi());
}

#include "tests/support/AllocationCounter.h"
#include "tests/support/ThreadCount.h"

#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
    // Each allocated pointer is stored through this volatile global, so the compiler cannot drop
    // an allocation whose result is otherwise unused and leave its case with a count of zero.
    void* volatile escaped = nullptr;

    // Each entry point allocates through the allocator function a library might call, so a
    // function the counter misses shows up as a case with no count.
    struct AllocatorCase
    {
        const char* name;
        std::function<void()> allocateAndFree;
    };

    template <typename Allocate>
    std::function<void()> viaFree (Allocate allocate)
    {
        // Wraps any pointer-returning allocator so every C-style case releases through std::free;
        // a failed posix_memalign yields nullptr, which free accepts, so that case fails on its
        // count instead of crashing.
        return [allocate] { escaped = allocate(); std::free (escaped); };
    }
}

TEST (AllocationCounter, SeesEveryAllocationFunction)
{
    const AllocatorCase cases[] = {
        { "malloc", viaFree ([] { return std::malloc (24); }) },
        { "calloc", viaFree ([] { return std::calloc (3, 8); }) },
        { "realloc", viaFree ([] { return std::realloc (nullptr, 24); }) },
        { "reallocarray", viaFree ([] { return reallocarray (nullptr, 3, 8); }) },
        { "memalign", viaFree ([] { return memalign (64, 24); }) },
        { "aligned_alloc", viaFree ([] { return std::aligned_alloc (64, 64); }) },
        { "posix_memalign", viaFree ([] { void* p = nullptr; return posix_memalign (&p, 64, 24) == 0 ? p : nullptr; }) },
        { "valloc", viaFree ([] { return valloc (24); }) },
        { "pvalloc", viaFree ([] { return pvalloc (24); }) },
        { "new", [] { auto* p = new int (3); escaped = p; delete p; } },
        { "new[]", [] { auto* p = new int[3]; escaped = p; delete[] p; } },
        { "new nothrow", [] { auto* p = new (std::nothrow) int (3); escaped = p; delete p; } },
        { "new[] nothrow", [] { auto* p = new (std::nothrow) int[3]; escaped = p; delete[] p; } },
        { "new aligned", [] { struct alignas (64) A { float x; }; auto* p = new A; escaped = p; delete p; } },
        { "new[] aligned", [] { struct alignas (64) A { float x; }; auto* p = new A[2]; escaped = p; delete[] p; } },
        { "new aligned nothrow", [] { struct alignas (64) A { float x; }; auto* p = new (std::nothrow) A; escaped = p; delete p; } },
        { "new[] aligned nothrow", [] { struct alignas (64) A { float x; }; auto* p = new (std::nothrow) A[2]; escaped = p; delete[] p; } },
        { "std::vector", [] { std::vector<double> v (5); escaped = v.data(); } },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> block (16); escaped = block.get(); } },
    };

    for (const auto& c : cases)
    {
        AllocationCounter counter;
        c.allocateAndFree();
        // Exactly one counted allocation per case, including std::vector and HeapBlock; the
        // streamed name tells which allocator function the counter missed.
        EXPECT_EQ (counter.count(), 1u) << c.name;
        EXPECT_GT (counter.bytes(), 0u) << c.name;
    }
}

TEST (Processor, AddsAtMostTwoThreadsPerInstance)
{
    // The first instance also starts JUCE's shared threads (timers and the like); count from there.
    auto first = std::make_unique<StavelAudioProcessor>();
    // The baseline comes after the first instance, so JUCE's shared threads are not charged to the
    // four instances that follow.
    const int before = countProcessThreads();

    constexpr int instances = 4;
    std::vector<std::unique_ptr<StavelAudioProcessor>> more;

    for (int i = 0; i < instances; ++i)
        more.push_back (std::make_unique<StavelAudioProcessor>());

    // Four instances may add at most eight threads between them.
    EXPECT_LE (countProcessThreads() - before, 2 * instances);

    more.clear();
    // After the extra instances are destroyed, the count waited for must settle back at the
    // baseline; threads that outlive their processor leave it above before.
    EXPECT_EQ (waitForThreadCount ([before] (int n) { return n <= before; }), before);
}
