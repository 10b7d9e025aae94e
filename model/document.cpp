#include "model/document.h"

#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"

void WriteDocumentBody(oBinStream& out, kepLibrary& library, const DocumentPartWriter& writeRest) {
    library.Write(out);
    if (writeRest) writeRest(out);
}

bool ReadDocumentBody(iBinStream& in, uint8_t major, uint8_t minor, kepLibrary& library,
                      std::string* error, const DocumentPartReader& readRest) {
    in.SetVersion(major, minor);
    return ReadLibrarySection(library, in, error, readRest);
}
