#pragma once

#include <atomic>
#include <thread>

// Lets one thread at a time report the processor's latency. JUCE keeps the figure, and the VST3
// client its copy of it, in plain members that setLatencySamples writes and the host is then told
// about: the audio thread (a change of "os") and the message thread (a restored state) must not
// do that at the same moment. The audio thread never waits: while the message thread reports, it
// leaves its own report to a later block. The message thread waits for the audio thread's report,
// which is short, and may enter again from inside its own (a host that answers the change at once
// by preparing the plug-in again).
class LatencyReportGate
{
public:
    // Audio thread: enters unless another thread is inside.
    bool tryEnter() noexcept
    {
        auto none = std::thread::id();
        return owner.compare_exchange_strong (none, std::this_thread::get_id(), std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    // Any other thread: waits until the gate is free, or enters again where it is inside already.
    void enter() noexcept
    {
        if (owner.load (std::memory_order_relaxed) == std::this_thread::get_id())
        {
            ++depth;
            return;
        }

        while (! tryEnter())
            std::this_thread::yield();
    }

    void exit() noexcept
    {
        if (depth > 0)
        {
            --depth;
            return;
        }

        owner.store (std::thread::id(), std::memory_order_release);
    }

private:
    // The audio thread takes no lock, not even one hidden inside the atomic.
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);
    std::atomic<std::thread::id> owner {};
    int depth = 0;  // further entries of the thread inside; only that thread touches it
};
