// The document's change generation as the edit history checks it (TCommands::SetGenerationSource).

#include <cstring>
#include <string>
#include <type_traits>

#include "editor/shapeeditor.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/movieclip.h"

namespace {

// FNV-1a over the bytes of what it is given.
class Stamp {
public:
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001B3ull;
    }
    template <class T>
    void Mix(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        Bytes(raw, sizeof(T));
    }
    void Text(const std::string& s) {
        Mix(s.size());
        Bytes(s.data(), s.size());
    }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 0xCBF29CE484222325ull;
};

// What the edit commands change of a key: the object it places, its place, colour, name and
// filters. Its selected and marked bits are left out: selecting is not an edit of the document.
void MixKey(Stamp& s, const kepCharacterKey& key) {
    const kepObj* object = key.GetObject();
    s.Mix(object != nullptr ? object->GetUniqueId() : uint64_t{0});
    s.Mix(key.matrix);
    s.Mix(key.cxform);
    s.Mix(key.centreX);
    s.Mix(key.centreY);
    s.Mix(key.colorMode);
    s.Mix(key.tintColor);
    s.Mix(key.clipDepth);
    s.Text(key.name);
    s.Mix(key.filterEntries.size());
}

}  // namespace

uint64_t TShapeEditor::DocumentGeneration() const
{
    Stamp s;
    const kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    // The library: its objects in order. An edited object takes a new unique id from the command
    // that edits it (CCmdUpdateObj), so an edit through the history shows here.
    if (const kepLibrary* library = keeper->GetDocumentLibrary()) {
        s.Mix(library->GetCount());
        for (size_t i = 0; i < library->GetCount(); ++i) {
            const kepObj* object = library->GetAt(i);
            s.Mix(object->GetType());
            s.Mix(object->GetUniqueId());
        }
    }
    // The timeline being edited: layers, frame clips, keys and drawings.
    if (const kepMovieClip* clip = keeper->GetCurrentClip()) {
        s.Mix(clip->layers.size());
        for (const auto& layer : clip->layers) {
            s.Text(layer->name);
            s.Mix(layer->clips.size());
            for (const auto& frames : layer->clips) {
                s.Mix(frames->start);
                s.Mix(frames->length);
                s.Mix(frames->GetShape() != nullptr);
                s.Mix(frames->keys.size());
                for (const auto& key : frames->keys) MixKey(s, *key);
            }
        }
    }
    return s.Value();
}
