/*
 * Writes and reads a document body, library first and then the caller's part, undoing a read that
 * meets damaged data.
 */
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
    in.SetTargetLibrary(&library);
    // Saved before reading starts, because the catch block needs the values from before the read.
    const uint32_t symbols = library.GetSymbolCounter();
    const uint32_t c2 = library.GetCounter2(), c3 = library.GetCounter3();
    try {
        library.Read(in);
        if (readRest) readRest(in);
        return true;
    } catch (const DamagedDataError& e) {
        in.DiscardCreatedObjects();
        library.SetSymbolCounter(symbols);
        library.SetCounter2(c2);
        library.SetCounter3(c3);
        if (error) *error = e.detail().empty() ? e.what() : e.detail();
        return false;
    }
}
