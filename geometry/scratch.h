#pragma once
// Working arrays kept per thread between the planar passes. A small boolean operation or
// planarization is dominated by making its arrays: fresh memory from the system, zeroed and
// faulted in page by page, then handed back at the end. Each pass holds its arrays in one
// struct, leased from the thread's copy for the length of the pass and emptied (not freed) when
// the lease ends, so that the next pass on the thread finds the memory ready. An array that grew
// past kScratchKeepBytes is let go instead: one huge operation does not pin its memory.
//
// A pass that runs while the thread's copy is leased (a nested or re-entered pass) gets a fresh
// struct of its own, freed with its lease.
//
// Thread safety: every thread has its own copies; a lease is used and ended on the thread that
// took it.

#include <cstddef>
#include <memory>
#include <vector>

#include "geometry/largeblocks.h"

namespace v2 {

// Above this, an array's memory is let go when its lease ends.
inline constexpr size_t kScratchKeepBytes = size_t(1) << 20;

// Empties v for the next use, keeping its memory unless it grew past kScratchKeepBytes.
template <class V>
void RecycleScratch(V& v) {
    if (v.capacity() * sizeof(typename V::value_type) > kScratchKeepBytes) V().swap(v);
    else v.clear();
}

template <class... V>
void RecycleScratchAll(V&... v) {
    (RecycleScratch(v), ...);
}

// S holds the arrays and has Recycle(), which recycles each of them (RecycleScratchAll).
template <class S>
class ScratchLease {
public:
    ScratchLease() {
        Slot& slot = GetSlot();
        if (!slot.busy) {
            slot.busy = true;
            s_ = &slot.scratch;
        } else {
            own_ = std::make_unique<S>();
            s_ = own_.get();
        }
    }
    ~ScratchLease() {
        if (own_) return;
        s_->Recycle();
        GetSlot().busy = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    S& operator*() const { return *s_; }
    S* operator->() const { return s_; }

private:
    struct Slot {
        S scratch;
        bool busy = false;
    };
    static Slot& GetSlot() {
        thread_local Slot slot;
        return slot;
    }
    S* s_ = nullptr;
    std::unique_ptr<S> own_;  // only for a pass nested in another of its kind
};

}  // namespace v2
