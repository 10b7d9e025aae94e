#include "timeline/timeline.h"

#include "timeline/charkey.h"

void RegisterTimelineTypes() { InstallCharacterKeyHooks(); }
