/*
 * Counts heap allocations per thread by replacing the global operator new and delete and the C
 * allocation functions, while glibc's own allocator still serves every request. When counting is
 * on for the thread, each new or C allocation call adds one to a thread-local count and its
 * requested size to a byte total. An AllocationCounter snapshots both totals and turns counting on
 * when built, and restores the earlier flag when destroyed. Its results are differences from that
 * snapshot, so counters can nest. Every delete form hands the pointer to std::free.
 */
#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// glibc's own entry points, so the replacements below can count a request and still let the
// system allocator serve it. glibc routes its internal allocations through the public names too,
// so every allocation a library makes on this thread passes through one of the functions here.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
}

namespace
{
    thread_local bool counting = false;
    thread_local size_t allocations = 0;
    thread_local size_t allocatedBytes = 0;

    // Only calls made while counting is on are counted. The size is the one asked for, so a
    // realloc counts its whole new size, and a zero-byte request still counts as one allocation.
    void record (size_t size) noexcept
    {
        if (counting)
        {
            ++allocations;
            allocatedBytes += size;
        }
    }

    void* allocate (size_t size)
    {
        record (size);

        // A zero-byte malloc may return null, which would be taken for a failure and throw
        // bad_alloc. Asking for one byte gives a distinct pointer instead.
        if (size == 0)
            size = 1;

        if (auto* p = __libc_malloc (size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (size_t size, std::align_val_t alignment)
    {
        record (size);

        const auto align = static_cast<size_t> (alignment);
        // Rounds the size up to a multiple of the alignment. For example, 100 bytes at alignment
        // 64 gives (100 + 63) / 64 * 64 = 128, and 0 bytes gives 64. The recorded bytes stay at
        // the 100 that were requested.
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (auto* p = __libc_memalign (align, rounded))
            return p;

        throw std::bad_alloc();
    }

    bool isPowerOfTwo (size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }
}

// Snapshots the thread's running totals, so count and bytes report only what follows.
AllocationCounter::AllocationCounter() noexcept
    : startCount (allocations), startBytes (allocatedBytes), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter() noexcept
{
    // Restores the earlier flag rather than clearing it, so an enclosing counter keeps counting
    // after an inner one ends.
    counting = wasCounting;
}

size_t AllocationCounter::count() const noexcept
{
    return allocations - startCount;
}

size_t AllocationCounter::bytes() const noexcept
{
    return allocatedBytes - startBytes;
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
// The nothrow forms turn the bad_alloc of a failed allocation into a null return.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

// JUCE's HeapBlock and the C libraries (FFTW's fftwf_malloc is memalign on glibc) go straight to the
// C allocator, so every C allocation function is counted as well.
extern "C"
{
    void* malloc (size_t size)
    {
        record (size);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        record (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        record (size);
        return __libc_realloc (p, size);
    }

    void* reallocarray (void* p, size_t count, size_t size)
    {
        record (count * size);

        // This holds when count * size would not fit in size_t. The call then fails with ENOMEM
        // and leaves p untouched, instead of passing a wrapped, too-small size to realloc.
        if (size != 0 && count > static_cast<size_t> (-1) / size)
        {
            errno = ENOMEM;
            return nullptr;
        }

        return __libc_realloc (p, count * size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        record (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        record (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        record (size);

        // This reports its error as a return value rather than through errno, and leaves *result
        // unset. For example, on a 64-bit system an alignment of 24 fails (not a power of two),
        // and so does 4 (not a multiple of 8).
        if (! isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
            return EINVAL;

        auto* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void* valloc (size_t size)
    {
        record (size);
        return __libc_valloc (size);
    }

    void* pvalloc (size_t size)
    {
        record (size);
        return __libc_pvalloc (size);
    }
}
