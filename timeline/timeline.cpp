#include "timeline/timeline.h"

#include "decompiler/segmentfront.h"
#include "timeline/charkey.h"

void RegisterTimelineTypes() {
    InstallCharacterKeyHooks();
    RegisterActionDecompiler();
}
