#pragma once
// Memory for the big scratch arrays of the planar passes (maps, row scans): blocks of a few
// megabytes and more are aligned to whole huge pages and marked as wanting them, which spares
// most of the page faults of touching fresh memory; smaller ones come from the ordinary heap.
//
// Thread safety: the allocation functions may run on several threads at once.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace v2 {

// At least bytes of memory aligned to align (a power of two); throws std::bad_alloc. Freed by
// std::free.
void* AllocateLarge(size_t bytes, size_t align);

// The allocator of AllocateLarge, for std::vector. Elements made without arguments (resize(n),
// a vector of n) are default-initialised, not zeroed: scratch arrays are written before they
// are read, and zeroing megabytes of fresh memory would only add page faults.
template <class T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const LargeBlockAllocator<U>&) const { return false; }
};

}  // namespace v2
