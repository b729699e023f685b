/*
 * Replaces the global allocation and deallocation functions so that every `new` on a thread passes
 * through a counter, which rises only while a guard is active on that thread. A guard records the
 * current count and the previous active flag when it is built, switches counting on, and puts the
 * flag back when destroyed, so an inner guard leaves an outer one still counting. `allocations()`
 * subtracts the recorded start from the live count. The flag and the counter are thread_local, so
 * allocations made on other threads never show up.
 */
#include "support/AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool guardActive = false;
    thread_local std::size_t allocationCount = 0;

    void* countedAllocation (std::size_t size)
    {
        if (guardActive)
            ++allocationCount;

        // A request for zero bytes asks malloc for one, so a non-null pointer comes back. A null
        // from malloc becomes std::bad_alloc, as the throwing forms of new require.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* countedAlignedAllocation (std::size_t size, std::align_val_t alignment)
    {
        if (guardActive)
            ++allocationCount;

        const auto align = (std::size_t) alignment;
        // aligned_alloc needs the size to be a multiple of the alignment, so the size is rounded
        // up: 10 bytes at alignment 16 gives (10 + 15) / 16 * 16 = 16, and zero is treated as one,
        // which also becomes 16.
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (void* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }
}

AllocationGuard::AllocationGuard()
    : startCount (allocationCount), wasActive (guardActive)
{
    guardActive = true;
}

AllocationGuard::~AllocationGuard()
{
    guardActive = wasActive;
}

std::size_t AllocationGuard::allocations() const noexcept
{
    return allocationCount - startCount;
}

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The failure is turned into nullptr; the attempt has already been counted if a guard is
    // active.
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAllocation (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAllocation (size, a); }

// Blocks from malloc and from aligned_alloc are both released with free, so every delete form
// ignores its size and alignment arguments.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
