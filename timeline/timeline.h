#pragma once
// The timeline library: movie clips and scenes, layers, frame clips, character keys and actions.
// RegisterTimelineTypes installs what the model needs of it (the hook through which a dying
// library object clears the keys that place it, and the decompiler behind the actions' source
// text); call it once before reading documents.
//
// Thread safety: call RegisterTimelineTypes before other threads use the model.

#include "timeline/movieclip.h"

void RegisterTimelineTypes();
