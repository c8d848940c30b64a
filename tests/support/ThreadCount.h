#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

// The number of threads in this process, as Linux lists them.
inline int countProcessThreads()
{
    int count = 0;

    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;

    return count;
}

// A stopped thread can stay listed for a moment after it has been joined; waits up to two seconds
// for the count to satisfy the condition and returns the last count seen.
inline int waitForThreadCount (const std::function<bool (int)>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    auto count = countProcessThreads();

    while (! condition (count) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        count = countProcessThreads();
    }

    return count;
}
