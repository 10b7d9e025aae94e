#pragma once
// Registration of the timeline library: call once before reading documents.
//
// Thread safety: call it before other threads use the model.

void RegisterTimelineTypes();
