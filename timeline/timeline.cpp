/*
 * Runs the timeline library's three registration steps from a single call.
 */
#include "timeline/timeline.h"

#include "decompiler/segmentfront.h"
#include "timeline/keeper.h"
#include "timeline/mcobj.h"

void RegisterTimelineTypes() {
    InstallKeeperClipView();
    RegisterActionDecompiler();
    RegisterClipObjectTypes();
}
