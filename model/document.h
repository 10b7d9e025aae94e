#pragma once
// The model's part of a document file: the body that follows the header the application writes
// (magic word, versions, canvas settings). The body is the library section followed by the root
// scene; the scene's reader and writer are passed in by the document until the timeline lives
// in the model.
// Thread safety: a body is read or written by one thread at a time; different libraries and
// streams are independent.

#include <cstdint>
#include <functional>
#include <string>

class oBinStream;
class iBinStream;
class kepLibrary;

using DocumentPartWriter = std::function<void(oBinStream&)>;
using DocumentPartReader = std::function<void(iBinStream&)>;

// Writes the body in the current layout. writeRest (optional) writes what follows the library.
void WriteDocumentBody(oBinStream& out, kepLibrary& library, const DocumentPartWriter& writeRest = {});

// Reads the body of a document whose header gave the version (major, minor): the stream's read
// context gets that version and library as target library. readRest (optional) reads what follows
// the library; it raises DamagedDataError on damaged data. On failure every object the read
// created is taken out of library and destroyed, the library's counters are restored, error gets
// the reason, and false is returned.
bool ReadDocumentBody(iBinStream& in, uint8_t major, uint8_t minor, kepLibrary& library,
                      std::string* error = nullptr, const DocumentPartReader& readRest = {});
