/*
 * Sums and gives back what the edge and path pools and the calling thread's scratch slots keep.
 */
#include "geometry/keptmemory.h"

#include "geometry/planarshape.h"
#include "geometry/scratch.h"
#include "geometry/slotpool.h"

namespace v2 {

KeptShapeMemory KeptShapeMemoryNow() {
    KeptShapeMemory kept;
    kept.poolBytes = PoolOf<Edge>().KeptBytes() + PoolOf<Path>().KeptBytes();
    kept.scratchBytes = KeptScratchBytes();
    kept.freshBlocks = PoolOf<Edge>().FreshBlocks() + PoolOf<Path>().FreshBlocks();
    return kept;
}

void ReleaseKeptShapeMemory() {
    PoolOf<Edge>().ReleaseKept();
    PoolOf<Path>().ReleaseKept();
    // Slots busy at this moment keep their arrays; only idle ones are released.
    ReleaseKeptScratch();
}

}  // namespace v2
