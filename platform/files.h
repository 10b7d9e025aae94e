#pragma once
// Small file helpers shared by the model, the SWF reader and writers and the exporters. Paths are
// UTF-8. Every save goes through the atomic writer (platform/atomicfile.h).
//
// Thread safety: every function here may run on several threads at once.

#include <cstddef>
#include <string>
#include <string_view>

// Copies the temporary folder ($TMPDIR, else /tmp), ending in '/', NUL-terminated into out, which
// holds `size` bytes. False, with out an empty string (when size > 0), when the folder cannot be
// found or the buffer is too small for the whole path and its terminator.
bool GetTempPathString(size_t size, char* out);

// Writes the UTF-8 byte-order mark (when `bom` is set) and then `size` bytes of data to the file
// named by the UTF-8 path, replacing it through WriteFileAtomically: an existing target keeps its
// permissions, a symbolic link stays a link. False on any failure, leaving the target as it was
// and no temporary file behind.
bool WriteBufferToFile(const std::string& path, const void* data, size_t size, bool bom);

// WriteBufferToFile of the text's bytes.
bool WriteTextFile(const std::string& path, std::string_view text, bool bom);
