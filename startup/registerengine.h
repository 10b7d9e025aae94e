#pragma once
// The engine's composition: what the folders need of each other before anything is read, drawn or
// edited. Every program calls RegisterEngine() once, first thing in its main() (the editor, the
// command-line tools, the Qt test and benchmark mains), and nowhere else registers types, hooks or
// tools. The programs that link only part of the engine (a folder's test program, the fuzz
// targets, the benchmarks) call RegisterLinkedFolders() (startup/registerfolders.h) first instead:
// the same registrations, limited to the folders they link. tests/startup/test_entrypoints.cpp
// holds the list.
//
// What it installs, folder by folder (startup/registerfolders.h):
//   - the object types the readers and key copies make by type code: geometry (morph shapes),
//     timeline (clip objects and the character-key hooks), text (fonts, texts) and the legacy
//     morph reader;
//   - the ActionScript decompiler and lister behind the SWF reader's action segments;
//   - the text library's hooks: the model's font seam, the text effects, the hit test of texts;
//   - the data keeper's view of the timeline (where the user works: frame, layer, frame clip);
//   - the format capture of resource previews and replacements (the format painter's);
//   - the canvas's standard tools, built whenever a document starts (a factory installed before,
//     such as a test's, stays), and the painter's text seams (Copy Format).
// The process-wide objects of the program's start-up (the subjects, the language, the ribbon's
// holders) are not made here: the program's shell makes and deletes them in its start-up order.
// New seams are members of instance-level hook structs, not new process-wide slots.
//
// Thread safety: call before any other thread uses the engine; calling it again is harmless.

void RegisterEngine();
