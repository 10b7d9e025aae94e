#pragma once
// The text library: fonts, text objects and their SWF readers. RegisterTextTypes registers the
// font (0x103) and the text (0x202) with the type factory and installs the library's font seam
// (kepLibrary::FindFont and GetFont), the text effects behind each text's effect clip and the
// hit test of placed texts; call it once before reading documents.
//
// Thread safety: call RegisterTextTypes before other threads use the model.

#include "text/font.h"
#include "text/textobj.h"

void RegisterTextTypes();
