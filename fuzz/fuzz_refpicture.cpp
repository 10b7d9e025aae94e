// Reference picture files from arbitrary bytes: a record comes back only with a whole picture,
// positive object sizes, a positive finite place and finite derived values; the reader never
// crashes, hangs or allocates beyond what the bytes can hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "export/refpicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::map<std::string, double> properties = {{"fuzz", 0.5}};
    auto ref = ParseReferencePicture(data, size, "fuzz", &properties);
    if (!ref) return 0;
    const DecodedImage32& p = ref->picture;
    if (p.width == 0 || p.height == 0 || p.pixels.size() != size_t{p.width} * p.height) std::abort();
    if (ref->objectWidth == 0 || ref->objectHeight == 0 || !(ref->size > 0) || !std::isfinite(ref->size) ||
        !std::isfinite(ref->left) || !std::isfinite(ref->top) || ref->scale != 0.5)
        std::abort();
    const ReferencePoint c = ReferencePlacementCentre(*ref);
    const double fit = ReferenceFittingScale(*ref, 550, 400);
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(fit) || !(fit > 0)) std::abort();
    return 0;
}
