#pragma once
// Clip objects: the library objects that own a timeline. One class serves the shape clip (0x201,
// the container of drawn shapes), the button (0x203, frames up, over, down and hit), the movie-clip
// symbol (0x600), the old symbol variant 0x601 and the group (0x603). A button read from an SWF
// DefineButton or DefineButton2 tag also holds its actions.
//
// Record (current layout): the base object record, the movie clip record, and for the 0x600
// family the symbol string. Documents up to 2.60 stored shape clips as style tables and shape
// records (turned into one layer per shape), buttons with a leading bool, and symbols with two
// trailing bools (group; the 0x601 variant).
//
// Placed clips can, in damaged or hand-made documents, place themselves (directly or through
// other clips). Reading refuses such a cycle as damaged; bounds, hit tests and character
// collection on a clip already being visited on the same thread answer empty, so nothing
// recurses without end.
//
// A clip placed many times, directly or through nested clips, is measured once per operation:
// the calling thread's walk meter (timeline/walkmeter.h) keeps its bounds in its own coordinates
// (GetBounds, and GetBoundsWith in each mode at the identity) for the operation's span, and its
// bounds under a translation are those bounds moved. Whatever else is measured counts into the
// meter's visits.
//
// Thread safety: a clip object is used by one thread at a time. GetBounds refreshes the stored
// bounds, so unlike most const functions it needs the object to itself.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/hitpoint.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "swf/swffilter.h"
#include "timeline/movieclip.h"

inline constexpr uint32_t kepObjOldSymbol = 0x601;

class kepMCObj : public kepObj {
public:
    explicit kepMCObj(uint32_t type = kepObjSymbol);
    // An object about to be read (the type factory's): its movie clip is bare, with no layer,
    // since Read replaces it.
    struct ForReading {};
    kepMCObj(uint32_t type, ForReading);
    // A shape clip whose first layer's first frame clip draws the shape (null: an empty clip).
    explicit kepMCObj(std::unique_ptr<kepShape> shape);
    ~kepMCObj() override;

    void Write(oBinStream& out) override;
    // Raises DamagedDataError on damaged data (a clip of an old document placing itself too).
    void Read(iBinStream& in) override;
    std::unique_ptr<kepObj> Clone() const override;
    void CollectUsedObjects(std::vector<kepObj*>& used) const override;
    void GetBounds(RECT* rect) const override;
    void GetBoundsWith(RECT* rect, const kepTransformSpec* spec) const override;

    kepMovieClip* GetMovieClip() const { return m_clip.get(); }
    kepShape* GetFirstShape() const;
    // Rebuilds the object as a shape clip with one layer per shape; the last shape lies in the top
    // layer. The clip takes the shapes over.
    void SetShapes(std::vector<std::unique_ptr<kepShape>> shapes);
    // Takes over a movie clip built elsewhere (null: a fresh clip with one empty layer) as this
    // object's clip; the type stays, button data and shape data are dropped, bounds follow the clip.
    void SetMovieClip(std::unique_ptr<kepMovieClip> clip);

    // Parses the DefineButton (7) or DefineButton2 (34) tag held in the data blob; placed
    // characters are looked up in library (may be null: nothing is placed). Raises
    // DamagedDataError for another tag, a tag running past the blob, or more than 4096 depths.
    void ReadButtonTag(kepLibrary* library);
    // Reads the blob's filter list at the tag cursor (u8 count, then SWF filter records).
    void ReadFilterList(std::vector<std::unique_ptr<CSWFFilter>>& out);
    void AddButtonAction(uint16_t condition, int32_t length);

    // A shape from the style and record vectors of an old shape-clip record, planarized within
    // the budget (by default one shape's bound): past it, the shape has no edges.
    std::unique_ptr<kepShape> BuildShape(v2::PlanarizeBudget* budget = nullptr) const;
    void ClearShapeData();

    // The characters of the clip's first non-empty state (frames 0, 3, 1, 2) for hit tests.
    void CollectHitCharacters(kepCharacterList& out) const;

    std::vector<std::unique_ptr<kepFillStyle>> fillStyles;
    std::vector<std::unique_ptr<kepLineStyle>> lineStyles;
    std::vector<kepShapeRecord> shapeRecords;
    std::string symbol;
    std::unique_ptr<kepAction> buttonActions;
    uint8_t defineButton2 = 0;

private:
    void NewClip();
    void ReadButtonRecord(kepLibrary* library, uint8_t flags, bool withCxform);
    kepLayer* EnsureButtonLayer(uint16_t depth);
    std::vector<std::unique_ptr<kepShape>> ReadOldShapeList(iBinStream& in);

    std::unique_ptr<kepMovieClip> m_clip;
    std::map<uint16_t, kepLayer*> m_buttonLayers;  // non-owning: while a button tag is read
};

// Marks a clip object as being visited by the calling thread for the guard's lifetime; entered()
// is false when it was already being visited (a cycle): the caller then answers empty.
class kepVisitGuard {
public:
    explicit kepVisitGuard(const kepObj* obj);
    ~kepVisitGuard();
    kepVisitGuard(const kepVisitGuard&) = delete;
    kepVisitGuard& operator=(const kepVisitGuard&) = delete;
    bool entered() const { return m_entered; }

private:
    const kepObj* m_obj;
    bool m_entered;
};

// Whether the union of the characters' exact bounds with strokes holds an area: the test by which
// a clip's hit test takes the characters of a state (kepMCObj::CollectHitCharacters). A character
// whose own bounds hold an area settles it, so a clip of many glyphs is not measured whole.
// The characters are at(0) .. at(count - 1), asked for in order and only as far as needed.
bool HitCharactersHoldArea(size_t count, const std::function<const kepCharacter*(size_t)>& at);

// Registers the clip-object type codes (0x201, 0x203, 0x600, 0x601, 0x603) with the factory and
// installs the legacy morph-shape conversion in the library reader. Idempotent.
void RegisterClipObjectTypes();
