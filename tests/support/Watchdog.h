#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/TemporaryHome.h"

// Ends the test process, saying what hung, when a call does not come back in time: a frozen
// message thread would otherwise only end at the test's timeout, and say nothing. The temporary
// home goes too, as the process ends without reaching its own clean-up.
class Watchdog
{
public:
    Watchdog (std::string whatRuns, std::chrono::seconds limit)
        : watcher ([this, whatRuns = std::move (whatRuns), limit]
                   {
                       std::unique_lock<std::mutex> lock (mutex);

                       if (! finished.wait_for (lock, limit, [this] { return done; }))
                       {
                           std::cerr << whatRuns << " has not come back after " << limit.count() << " s" << std::endl;
                           TemporaryHome::remove();
                           std::_Exit (1);
                       }
                   })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        finished.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;
};
