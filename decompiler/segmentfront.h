#pragma once
// The decompiler behind the SWF reader's action segments: RegisterActionDecompiler installs it
// (users call it once, as they call RegisterGeometryTypes; calling it again is harmless). A
// segment's Decompile then walks its bytes with CSWFActionDecompiler and lays the statements
// out as text: the handler header of its kind (on, onClipEvent, #initclip), the statements one
// per line, indented by block, with the braces of the segment's brace style, and the footer.

#include "decompiler/actiondecompiler.h"
#include "swf/actionsegment.h"

void RegisterActionDecompiler();

// The one mapping of a segment onto the decompiler's view of an action block.
ActionBytes ActionBytesOf(const CSWFActionSegment& segment);

// The text of a segment as the installed decompiler makes it (for the given layout options).
void DecompileSegment(CSWFActionSegment& segment);

// The action listing of a segment (Listing pass), with the record bytes when withBytes is set.
std::string ListSegment(const CSWFActionSegment& segment, bool withBytes);

// The display name of a SWF key code, as key-press conditions print it.
std::string SwfKeyName(uint32_t code);
