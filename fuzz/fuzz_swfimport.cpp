// The SWF importer over arbitrary bytes: the reader, then every definition into a fresh library
// and the main timeline into a clip. The import never throws and ends in bounded work.
//
// The only bounds are the importer's own: its planarizing budget (SWFImporter::SetPlanarizeBudget:
// one shape's bound and the import's total) and the bound of the walks its placements' measures
// make (SetWalkBound). The fuzz run imports at a sixteenth of them: a shape near the program's
// bound takes seconds under the fuzzer's instrumentation, and the fuzzer would spend its time on a
// few such inputs instead of many small ones. Its refusals are fuzzed all the same, at the smaller
// bounds. The replay of the corpus in the tests imports at the program's bounds, so the findings
// that reach them are imported as the program imports them.
#include <cstddef>
#include <cstdint>

#include "geometry/planarshape.h"
#include "import/swfimporter.h"
#include "model/library.h"
#include "swf/swfparse.h"
#include "text/text.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"
#include "timeline/walkmeter.h"

namespace {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION  // the libFuzzer build (cmake/Plindoria.cmake)
constexpr uint64_t kShapeBound = v2::kMaxPlanarizeWork / 16;
const v2::PlanarizeBudget kBudget{kShapeBound, kMaxImportPlanarizeWork / 16};
constexpr kepWalkBound kWalk{kWalkBaseVisits / 16, kWalkVisitsPerCharacter / 16, kWalkBaseWork / 16, kWalkWorkPerCharacter / 16};
#else
const v2::PlanarizeBudget kBudget{v2::kMaxPlanarizeWork, kMaxImportPlanarizeWork};
constexpr kepWalkBound kWalk{};
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSWFParse reader;
    if (!reader.ParseMemory(data, size)) return 0;
    kepLibrary library;
    kepMovieClip clip;
    SWFImporter importer(&reader, &library);
    importer.SetPlanarizeBudget(kBudget);
    importer.SetWalkBound(kWalk);
    importer.ImportSWF(&reader.Root(), &clip);
    importer.report().Describe();
    return 0;
}
