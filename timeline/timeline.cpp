#include "timeline/timeline.h"

#include "swf/swffilter.h"
#include "timeline/charkey.h"
#include "timeline/colormatrix.h"
#include "timeline/mcobj.h"

void RegisterTimelineTypes() {
    InstallCharacterKeyHooks();
    RegisterClipObjectTypes();
    SetColorMatrixDifferenceHook(&ColorMatrixDifference);
}
