/*
 * Reads the record into a temporary morph, places that in the first clip of a new symbol and
 * converts the clip before the morph goes out of scope.
 */
#include "timeline/legacymorph.h"

#include "geometry/morphshape.h"
#include "model/binstream.h"
#include "model/library.h"
#include "timeline/mcobj.h"

std::unique_ptr<kepObj> ReadLegacyMorph(iBinStream& in) {
    kepMorphShape morph;
    morph.Read(in);
    auto symbol = std::make_unique<kepMCObj>(kepObjSymbol);
    symbol->SetObjectId(morph.GetObjectId());
    symbol->name = morph.name;
    kepMovieClip* mc = symbol->GetMovieClip();
    // The symbol's constructor supplies one layer with a one-frame clip, so both first elements
    // exist.
    kepFrameClip* clip = mc->layers[0]->clips[0].get();
    clip->SetLength(32);
    clip->AddInstance(&morph, kepMatrix(), kepCxform(), 0, nullptr);
    clip->ConvertLegacyMorph();
    // The key placing the temporary morph is gone with the conversion; none may outlive it.
    for (const auto& c : mc->layers[0]->clips) c->keys.clear();
    return symbol;
}

void InstallLegacyMorphReader() { kepLibrary::s_readLegacyMorph = &ReadLegacyMorph; }
