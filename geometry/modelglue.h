#pragma once
// The few places where the shape code hands objects to the model or takes them from it. The
// model's ownership interfaces are kept behind these helpers so that a change of their form
// touches this file only.
//
// Thread safety: the helpers change the model objects they are given; call them from the thread
// that owns the document.

#include <cstdint>
#include <memory>

#include "model/gradient.h"
#include "model/valuetypes.h"

namespace shape_glue {

inline std::unique_ptr<kepGradient> CloneGradient(const kepGradient& g) {
    return g.Clone();
}

inline void AddGradientStop(kepGradient& g, uint8_t ratio, const kepColor& color) {
    g.AddRecord(std::make_unique<kepGradientRecord>(ratio, color));
}

}  // namespace shape_glue
