#pragma once
// Templates: documents (.pdz) in the category folders of GetAppFolder() + "/Templates". A
// template is read like any document file (ReadDocumentBytes: its own library and settings, the
// magic and every count checked against the bytes), after a read of the file bounded by
// kMaxTemplateFileSize; nothing process-wide (the data keeper's library or version) changes, so
// templates may be read and drawn on a worker thread while the document is edited.
//
// Thread safety: every function here may run on several threads at once (each read and drawing
// has its own library and device); the object types must be registered before.

#include <cstdint>
#include <string>
#include <vector>

#include "app/document/documentfile.h"

// Files larger than this are not read as templates.
inline constexpr uint64_t kMaxTemplateFileSize = 64ull << 20;

// GetAppFolder() + "/Templates".
std::string TemplatesFolder();

// The templates of a category folder: every ".pdz" file (extension without regard to case) in it
// and its sub-folders as FindFilesRecursive lists them (a folder's own files before its
// sub-folders'), that whole list reversed.
std::vector<std::string> FindTemplates(const std::string& categoryFolder);

// Reads a template file. A file that cannot be opened, is no regular file or is larger than
// kMaxTemplateFileSize ends in kDamaged with the reason in detail; otherwise ReadDocumentBytes'
// answer (keys not re-attached: the template is only drawn).
DocumentReadResult ReadTemplateDocument(const std::string& path);

// A template's thumbnail: its first frame drawn centred on its stage colour in width x height
// pixels (0xAARRGGBB, rows top-down, opaque), framed by one pixel of 0xECE8E7 (COLORREF), or
// hovered: 20 % larger, on a background 30 lighter or darker, framed by 0xC9B19D. Empty when the
// size is empty or too large for a device.
struct TemplatePicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};
TemplatePicture DrawTemplateThumbnail(const DocumentReadResult& document, int32_t width, int32_t height, bool hovered);
