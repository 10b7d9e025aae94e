#pragma once
// The engine's registrations, folder by folder in layer order: what each folder installs for the
// folders before it (object types, the decompiler, the text hooks, the canvas's tools).
// RegisterEngine() runs all of them. A program that links only part of the engine (a folder's
// test program, a fuzz target, a benchmark) runs those of the folders it links: its build defines
// PLINDORIA_LINKS_<FOLDER> for each of them (cmake/Plindoria.cmake, plindoria_linked_main),
// and its main calls RegisterLinkedFolders() first. Nothing else calls the single registrations.
//
// Header only, and static: each program compiles its own list, so a program that does not link a
// folder never names that folder's symbols.
//
// Thread safety: call before any other thread uses the engine; calling it again is harmless.

#if PLINDORIA_LINKS_ALL
#undef PLINDORIA_LINKS_GEOMETRY
#undef PLINDORIA_LINKS_DECOMPILER
#undef PLINDORIA_LINKS_TIMELINE
#undef PLINDORIA_LINKS_TEXT
#undef PLINDORIA_LINKS_CANVAS
#define PLINDORIA_LINKS_GEOMETRY 1
#define PLINDORIA_LINKS_DECOMPILER 1
#define PLINDORIA_LINKS_TIMELINE 1
#define PLINDORIA_LINKS_TEXT 1
#define PLINDORIA_LINKS_CANVAS 1
#endif

#if PLINDORIA_LINKS_GEOMETRY
#include "geometry/morphshape.h"
#endif
#if PLINDORIA_LINKS_DECOMPILER
#include "decompiler/segmentfront.h"
#endif
#if PLINDORIA_LINKS_TIMELINE
#include "timeline/timeline.h"
#endif
#if PLINDORIA_LINKS_TEXT
#include "text/text.h"
#endif
#if PLINDORIA_LINKS_CANVAS
#include "canvas/textformat.h"
#include "canvas/toolfactory.h"
#endif

static inline void RegisterLinkedFolders() {
#if PLINDORIA_LINKS_GEOMETRY
    RegisterGeometryTypes();
#endif
#if PLINDORIA_LINKS_DECOMPILER
    RegisterActionDecompiler();
#endif
#if PLINDORIA_LINKS_TIMELINE
    RegisterTimelineTypes();
#endif
#if PLINDORIA_LINKS_TEXT
    RegisterTextTypes();
#endif
#if PLINDORIA_LINKS_CANVAS
    if (GetToolFactory() == nullptr) InstallStandardTools();
    InstallTextFormatSeams();
#endif
}
