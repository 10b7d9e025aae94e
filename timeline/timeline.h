#pragma once
// The timeline library: movie clips and scenes, layers, frame clips, character keys, clip objects
// and actions. RegisterTimelineTypes installs what the model needs of it (the hook through which a
// dying library object clears the keys that place it, the data keeper's view of the current clip,
// the clip-object type codes, the legacy morph-shape conversion of old libraries, and the
// decompiler behind the actions' source text);
// call it once before reading documents.
//
// Thread safety: call RegisterTimelineTypes before other threads use the model.

#include "timeline/keeper.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

void RegisterTimelineTypes();
