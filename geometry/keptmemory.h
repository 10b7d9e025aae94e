#pragma once
// The memory the shape operations keep warm between operations: the emptied blocks of the edge
// and path pools (geometry/slotpool.h) and the working arrays of the planar passes
// (geometry/scratch.h), each bounded by a few megabytes. The program gives it back when it is
// idle and when a document goes; a program that runs one job (the export tool) gives it back
// once the shape work is done.
//
// Thread safety: may run on several threads at once; the scratch counted and released is the
// calling thread's.

#include <cstddef>

namespace v2 {

struct KeptShapeMemory {
    size_t poolBytes = 0;     // emptied pool blocks kept
    size_t scratchBytes = 0;  // working arrays kept by the calling thread
    size_t freshBlocks = 0;   // pool blocks taken from the system since the start
};

KeptShapeMemory KeptShapeMemoryNow();
// Gives back everything kept: the pools' emptied blocks and the calling thread's arrays.
void ReleaseKeptShapeMemory();

}  // namespace v2
