#include "timeline/timeline.h"

#include "decompiler/segmentfront.h"
#include "timeline/charkey.h"
#include "timeline/keeper.h"
#include "timeline/mcobj.h"

void RegisterTimelineTypes() {
    InstallCharacterKeyHooks();
    InstallKeeperClipView();
    RegisterActionDecompiler();
    RegisterClipObjectTypes();
}
