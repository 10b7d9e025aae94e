#include "timeline/timeline.h"

#include "decompiler/segmentfront.h"
#include "swf/swffilter.h"
#include "timeline/charkey.h"
#include "timeline/colormatrix.h"
#include "timeline/mcobj.h"

void RegisterTimelineTypes() {
    InstallCharacterKeyHooks();
    RegisterActionDecompiler();
    RegisterClipObjectTypes();
    SetColorMatrixDifferenceHook(&ColorMatrixDifference);
}
