#pragma once
// Lossless JPEG file copy.
//
// Thread safety: may run on several threads at once.

// Copies a JPEG file losslessly through its DCT coefficients (the entropy coding is rebuilt, the
// image data stays bit-exact; extra markers are not copied). Paths are UTF-8. Damaged or truncated
// entropy-coded data fails the copy rather than being filled in. False when the source cannot be
// read, is not a JPEG, is damaged or truncated, is too large to hold, or the target cannot be
// written; the target is then left as it was (it is replaced through the atomic writer).
bool CopyJpegFile(const char* source, const char* target);
