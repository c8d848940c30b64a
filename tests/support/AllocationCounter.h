#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a guard is alive. Every operator new and
// every C allocation function (malloc, calloc, realloc, reallocarray, memalign, aligned_alloc,
// posix_memalign, valloc, pvalloc) is replaced in AllocationCounter.cpp, which every test binary links.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    size_t count() const noexcept;
    size_t bytes() const noexcept;  // total requested, not the peak

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    size_t startCount;
    size_t startBytes;
    bool wasCounting;
};
