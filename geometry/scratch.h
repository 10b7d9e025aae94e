// Working arrays kept per thread between the planar passes. A small boolean operation or
// planarization is dominated by making its arrays: fresh memory from the system, zeroed and
// faulted in page by page, then handed back at the end. Each pass holds its arrays in one
// struct, leased from the thread's copy for the length of the pass and emptied (not freed) when
// the lease ends, so that the next pass on the thread finds the memory ready. The arrays of one
// struct keep at most kScratchKeepBytes between passes (the first ones in the struct's order
// that fit): one huge operation does not pin its memory. ReleaseKeptScratch lets go of what the
// calling thread's structs keep (the program calls it when it is idle and when a document goes,
// through ReleaseKeptShapeMemory, geometry/keptmemory.h).
//
// A pass that runs while the thread's copy is leased (a nested or re-entered pass) gets a fresh
// struct of its own, freed with its lease.
//
// Thread safety: every thread has its own copies; a lease is used and ended on the thread that
// took it, and ReleaseKeptScratch and KeptScratchBytes see the calling thread's copies only.

#include <cstddef>
#include <memory>
#include <vector>

#include "geometry/largeblocks.h"

namespace v2 {

// The most the arrays of one struct keep between passes.
inline constexpr size_t kScratchKeepBytes = size_t(8) << 20;

// What a struct's arrays may still keep, and what they kept.
struct ScratchBudget {
    size_t left = kScratchKeepBytes;
    size_t kept = 0;
};

// Empties v for the next use, keeping its memory while the budget has room for it.
template <class V>
void RecycleScratch(ScratchBudget& budget, V& v) {
    const size_t bytes = v.capacity() * sizeof(typename V::value_type);
    if (bytes > budget.left) {
        V().swap(v);
        return;
    }
    v.clear();
    budget.left -= bytes;
    budget.kept += bytes;
}

template <class... V>
void RecycleScratchAll(ScratchBudget& budget, V&... v) {
    (RecycleScratch(budget, v), ...);
}

// A thread's copy of one struct, linked into the thread's list of them.
struct ScratchSlotLink {
    ScratchSlotLink* next = nullptr;
    void (*release)(ScratchSlotLink&) = nullptr;  // lets go of everything the struct keeps
    size_t kept = 0;                              // bytes its arrays keep
    bool busy = false;                            // leased now
};

// The calling thread's list of struct copies.
ScratchSlotLink*& ThreadScratchSlots();
// The bytes the calling thread's structs keep between passes.
size_t KeptScratchBytes();
// Lets go of what the calling thread's structs keep (those leased now keep theirs).
void ReleaseKeptScratch();

// S holds the arrays and has Recycle(ScratchBudget&), which recycles each of them
// (RecycleScratchAll).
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
        ScratchBudget budget;
        s_->Recycle(budget);
        Slot& slot = GetSlot();
        slot.kept = budget.kept;
        slot.busy = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    S& operator*() const { return *s_; }
    S* operator->() const { return s_; }

private:
    struct Slot : ScratchSlotLink {
        S scratch;
        Slot() {
            release = &Release;
            next = ThreadScratchSlots();
            ThreadScratchSlots() = this;
        }
        ~Slot() {
            for (ScratchSlotLink** p = &ThreadScratchSlots(); *p; p = &(*p)->next) {
                if (*p == this) {
                    *p = next;
                    break;
                }
            }
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        static void Release(ScratchSlotLink& link) {
            ScratchBudget none{0, 0};
            static_cast<Slot&>(link).scratch.Recycle(none);
            link.kept = 0;
        }
    };
    static Slot& GetSlot() {
        thread_local Slot slot;
        return slot;
    }
    S* s_ = nullptr;
    std::unique_ptr<S> own_;  // only for a pass nested in another of its kind
};

}  // namespace v2
