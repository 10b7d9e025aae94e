#pragma once
// The decompiler behind the SWF reader's action segments: RegisterActionDecompiler installs it
// (users call it once, as they call RegisterGeometryTypes; calling it again is harmless). A
// segment's Decompile then walks its bytes with CSWFActionDecompiler and lays the statements
// out as text: the handler header of its kind (on, onClipEvent, #initclip), the statements one
// per line, indented by block, with the braces of the segment's brace style, and the footer.
//
// Thread safety: RegisterActionDecompiler installs process-wide hooks: call it before other threads
// start. The other functions are not thread-safe (the decompiler's token formatter is
// process-wide): use from one thread.

#include "decompiler/actiondecompiler.h"
#include "swf/actionsegment.h"

// Installs the decompiler and the lister behind CSWFActionSegment::Decompile, DumpActions and
// DumpActionBytes.
void RegisterActionDecompiler();

// The one mapping of a segment onto the decompiler's view of an action block.
ActionBytes ActionBytesOf(const CSWFActionSegment& segment);

// The text of a segment as the installed decompiler makes it (for the given layout options).
void DecompileSegment(CSWFActionSegment& segment);

// One pass over a segment into its text: mode 0 the source (DecompileSegment), 1 the action
// listing, 2 the listing with the record bytes. A segment whose language is not 1 holds an ABC
// block (tag code in the low byte of the version field): modes 1 and 2 give its structural dump,
// any other mode its ActionScript 3 source, each entry led by "\t". False when there was nothing
// to do (no bytes).
bool ProcessSegment(CSWFActionSegment& segment, uint8_t mode);

// The action listing of a segment (Listing pass), with the record bytes when withBytes is set.
std::string ListSegment(const CSWFActionSegment& segment, bool withBytes);

