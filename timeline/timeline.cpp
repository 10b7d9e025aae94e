#include "timeline/timeline.h"

#include "decompiler/segmentfront.h"
#include "timeline/charkey.h"
#include "timeline/mcobj.h"

void RegisterTimelineTypes() {
    InstallCharacterKeyHooks();
    RegisterActionDecompiler();
    RegisterClipObjectTypes();
}
