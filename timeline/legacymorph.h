#pragma once
// The morph shapes of libraries up to 2.90: such documents kept a morph shape as a library object
// of its own. Reading one rebuilds it as a symbol whose first layer shows the morph as a shape
// tween from its start shape to its end shape (kepFrameClip::ConvertLegacyMorph); the symbol
// carries the morph's object id, so the keys that placed the morph place the symbol, and the
// frame clip reader then fits the tween to the clip that places it
// (kepFrameClip::FixLegacyMorphLength).
//
// Thread safety: ReadLegacyMorph may run on several threads at once on different streams;
// InstallLegacyMorphReader needs the model to itself.

#include <memory>

class iBinStream;
class kepObj;

// The symbol standing for the morph-shape record at the stream's position (frame clip of 32
// frames before the placing clip fits it). Raises DamagedDataError on a damaged record.
std::unique_ptr<kepObj> ReadLegacyMorph(iBinStream& in);

// Installs ReadLegacyMorph as the library's legacy morph reader. Idempotent.
void InstallLegacyMorphReader();
