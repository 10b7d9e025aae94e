// The SWF importer over arbitrary bytes: the reader, then every definition into a fresh library
// and the main timeline into a clip. The import never throws and ends in bounded work.
#include <cstddef>
#include <cstdint>

#include "import/swfimporter.h"
#include "model/library.h"
#include "swf/swfparse.h"
#include "text/text.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSWFParse reader;
    if (!reader.ParseMemory(data, size)) return 0;
    kepLibrary library;
    kepMovieClip clip;
    SWFImporter importer(&reader, &library);
    importer.ImportSWF(&reader.Root(), &clip);
    importer.report().Describe();
    return 0;
}
