#pragma once

#include <atomic>
#include <cstddef>

/**
    Counts heap allocations made on the current thread while a guard is alive.
    The test program replaces the global allocation functions to do the counting.
*/
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /** Allocations made on this thread since the guard was created. */
    std::size_t allocations() const noexcept;

private:
    std::size_t startCount;
    bool wasActive;
};
