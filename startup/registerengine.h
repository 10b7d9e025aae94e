#pragma once
// The engine's composition: what the folders need of each other before anything is read, drawn or
// edited. Every program calls RegisterEngine() once, first thing in its main() (the editor, the
// command-line tools, the fuzz targets' initialiser, the benchmark and test mains), and nowhere
// else registers types, hooks or tools. tests/startup/test_entrypoints.cpp holds the list.
//
// What it installs:
//   - the object types the readers and key copies make by type code: geometry (morph shapes),
//     timeline (clip objects and the character-key hooks), text (fonts, texts) and the legacy
//     morph reader;
//   - the ActionScript decompiler and lister behind the SWF reader's action segments;
//   - the text library's hooks: the model's font seam, the text effects, the hit test of texts;
//   - the format capture of resource previews and replacements (the format painter's);
//   - the canvas's standard tools, built whenever a document starts (a factory installed before,
//     such as a test's, stays).
// The process-wide objects of the program's start-up (the subjects, the language, the ribbon's
// holders) are not made here: the program's shell makes and deletes them in its start-up order.
// New seams are members of instance-level hook structs, not new process-wide slots.
//
// Thread safety: call before any other thread uses the engine; calling it again is harmless.

void RegisterEngine();
