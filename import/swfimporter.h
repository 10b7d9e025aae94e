#pragma once
// The SWF importer: turns a parsed movie (the tag tree of CSWFParse) into library objects, and the
// movie's main timeline into a movie clip. One importer serves one import of one parse into one
// library; it owns nothing of the model: every object it makes goes to the library (or, for
// ImportFirstFont, to the caller).
//
// Failures never escape: damaged tags are recorded in the report and the import goes on; an
// exception of any other kind (allocation, sizes) ends the import, and ImportSWF returns false.
//
// Thread safety: an importer, its parser and its library are used by one thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/planarshape.h"
#include "model/library.h"
#include "swf/swfparse.h"
#include "timeline/walkmeter.h"

class kepFont;
class kepText;
class kepMCObj;
class kepMovieClip;
class kepLayer;
class kepFrameClip;
class kepCharacterKey;
class kepSoundInstance;
class SwfLayerStack;
struct SwfSoundTargets;

// The importer planarizes each shape (and a morph's start and end shapes) within a bound on the
// planarizer's own work (v2::kMaxPlanarizeWork: the chords its edges flatten into, their proper
// crossings and the cuts at hot pixels, counted before any edge is cut), since its planar map
// would grow with the square of its edges. A shape past it keeps its edges as the movie gives
// them (kepShape::PlanarizeOrKeepAsGiven), drawn whole as a player draws them; a morph shape past
// it is refused (reported failed). The bound lets through a grid of strokes with up to this many
// crossings (each also a cut on both strokes): about a second and under 200 MB in the release
// build.
inline constexpr uint64_t kMaxShapeCrossings = v2::kMaxPlanarizeWork / 3;
// The planarizing work of one import together, past one chord per edge read: two shapes at the
// bound (no movie of the corpus uses a hundred). Shapes past it are refused as a shape past its
// own bound is.
inline constexpr uint64_t kMaxImportPlanarizeWork = 2 * v2::kMaxPlanarizeWork;

// What became of the tags of one import.
struct SwfImportReport {
    struct Entry {
        SwfTag code = SwfTag::End;
        uint16_t id = 0;
        std::string why;  // empty for imported tags
    };
    std::vector<Entry> imported;
    std::vector<Entry> skipped;  // kinds the importer does not turn into objects
    std::vector<Entry> failed;   // kinds it imports, whose tag gave nothing
    bool cancelled = false;
    std::string error;           // why the import stopped, empty when it ran to its end
    // Shape tags whose edges cross too often to planarize within the import's bounds, imported
    // with their edges as the movie gives them (drawn whole).
    uint32_t shapesAsGiven = 0;

    // The tags that gave nothing because building their shapes takes too much work (morph shapes
    // whose start or end crosses too often): what the import's bounds leave out.
    uint32_t LeftOutForWork() const;

    // Counts by tag code.
    std::map<SwfTag, uint32_t> Count(const std::vector<Entry>& list) const;
    // One line per skipped or failed tag ("DefineFont4 (91) id 3: skipped: ...").
    std::string Describe() const;
};

// Optional hooks around the objects an import makes. No caller of this system sets them; empty
// members do nothing.
struct SwfImportHooks {
    // Every object a definition tag, placeholder or first-font read yields, before its bounds are set.
    std::function<void(CSWFParse* parser, kepObj* object)> objectAdded;
    std::function<void(kepObj* object)> objectCreated;
    // Makes the text object of a text tag in place of the built-in kepText (null: the built-in one).
    std::function<std::unique_ptr<kepText>()> makeText;
};

// Glyph splitting (process-wide, off by default): fonts also yield one shape clip per glyph, and
// static texts become symbols placing those clips. ImportSWF and ImportFirstFont turn it off
// before they import, so it is off in every import; ImportTag follows it as it stands. Both
// functions may run on any thread (the switch is atomic).
void SetSwfGlyphSplitting(bool on);
bool SwfGlyphSplitting();

// The glyphs of a DefineFont (10), DefineFont2 (48) or DefineFont3 (75) body: each glyph's shape
// bytes (null for an empty or misplaced glyph) and, for the later two, face, style and codes.
struct SwfGlyphTable {
    std::u16string face;
    bool bold = false;
    bool italic = false;
    bool version1 = false;
    uint32_t unitsPerEm = 1024;
    std::vector<std::pair<const uint8_t*, uint32_t>> glyphs;
    std::vector<uint16_t> codes;
};
// False for another code or a table that does not fit in the body.
bool ReadSwfGlyphTable(const uint8_t* body, uint32_t size, SwfTag code, SwfGlyphTable& out);
// A glyph clip's name: face, "_Bold", "_Italic", "_" and the character ("space" for 32, itself for
// 33 to 127, both bytes for a code above 0xFF, else the decimal code); DefineFont glyphs take
// their 1-based number in place of the character.
std::string SwfGlyphName(const std::string& face, bool bold, bool italic, uint16_t code, uint32_t glyphNumber,
                         bool version1);

// The imported texts laid out again with this program's fonts (paragraphs, glyph records and
// the glyph clip they draw through), as the document does after an import.
void LayOutImportedTexts(kepLibrary& library);

class SWFImporter {
public:
    SWFImporter(CSWFParse* parser, kepLibrary* library);
    ~SWFImporter() noexcept;
    SWFImporter(const SWFImporter&) = delete;
    SWFImporter& operator=(const SWFImporter&) = delete;

    // Imports every tag of the root container into the library, then rebuilds its timeline into
    // target. False when the import stopped before its end: cancelled through the parser's cancel
    // flag (the timeline is then not built), an error other than damaged data, or a movie whose
    // every importable tag failed. The report tells what became of each tag either way.
    // The movie's ids never meet the objects the library held before: its objects keep their
    // ids where those are free in the library and take free ones where not.
    bool ImportSWF(CSWFSpriteTag* root, kepMovieClip* target);
    // One tag as a new object (not named, not in the library), or null. Some kinds add their
    // objects to the library themselves and return null. Raises DamagedDataError for a record
    // outside the parser's buffer.
    std::unique_ptr<kepObj> ImportTag(CSWFTag* tag);
    // The first DefineFont3 of the container with a non-zero id, read, unnamed and not in the
    // library; null when there is none.
    std::unique_ptr<kepFont> ImportFirstFont(CSWFSpriteTag* container);
    // Rebuilds a sprite's timeline into the clip (its layers are replaced).
    void ImportTimeline(CSWFSpriteTag* sprite, kepMovieClip* clip);

    const SwfImportReport& report() const { return m_report; }
    // What the import's planarizing may still spend: by default kMaxPlanarizeWork per shape and
    // kMaxImportPlanarizeWork in all; set before the import for other bounds.
    void SetPlanarizeBudget(const v2::PlanarizeBudget& budget) { m_planarizeBudget = budget; }
    // The bound of the import's walks over what it places (timeline/walkmeter.h): each placement
    // takes the bounds of what it places, a clip's measured once for the whole import, and every
    // walk those measures make counts into one meter. Past the bound a placement is centred on
    // what was measured of it. By default kepWalkBound's; set before the import for another.
    void SetWalkBound(const kepWalkBound& bound) { m_walkBound = bound; }
    // The class an init action's source registers: its one line between the first line and the
    // closing "#endinitclip" line reads Object.registerClass(<id>, <class>). False otherwise.
    static bool FindRegisteredClass(const std::string& source, std::string& className);
    // Progress in percent, trunc(40 + 40 * i / n) after the i-th of n tags; optional.
    std::function<void(int)> progress;

    std::string mainClassName;  // the class a SymbolClass entry with id 0 gives the movie
    std::string importUrl;      // the URL of the last ImportAssets tag
    std::map<std::string, kepMCObj*> classMap;  // placeholder per PlaceObject3 class name
    SwfImportHooks hooks;

private:
    struct Record {
        const uint8_t* whole = nullptr;  // header and body
        uint32_t wholeSize = 0;
        const uint8_t* body = nullptr;
        uint32_t bodySize = 0;
        SwfTag headerCode = SwfTag::End;
    };
    Record RecordOf(const CSWFTag& tag) const;
    bool Utf8Strings() const { return m_parser->headerVersion > 5; }
    std::string MovieString(const uint8_t* p, uint32_t n) const;
    // Reads a zero-terminated string inside [p, end); advances p past the terminator.
    bool ReadString(const uint8_t*& p, const uint8_t* end, std::string& out) const;

    bool ImportMovie(CSWFSpriteTag* root, kepMovieClip* target);
    // Moves the objects of the library the movie was read into to the importer's library.
    void JoinMovieLibrary(kepLibrary& movie);
    void NameAndAdd(std::unique_ptr<kepObj> obj);
    void ImportChildren(CSWFTag* tag);
    void Finish(kepObj& obj, const CSWFTag& tag);
    // Throw the refusal of a tag refused for its planarizing work before (RefuseAgain), or note
    // the tag refused and throw it (Refuse).
    void RefuseAgain(const CSWFTag* tag) const;
    [[noreturn]] void Refuse(const CSWFTag* tag);
    std::unique_ptr<kepObj> ImportShape(CSWFTag* tag);
    std::unique_ptr<kepObj> ImportImage(CSWFTag* tag);
    std::unique_ptr<kepObj> ImportFont(CSWFTag* tag);
    std::unique_ptr<kepObj> ImportText(CSWFTag* tag);
    std::unique_ptr<kepObj> ImportSound(CSWFTag* tag);
    std::unique_ptr<kepObj> ImportVideo(CSWFTag* tag);
    std::unique_ptr<kepObj> ImportSprite(CSWFTag* tag);
    std::unique_ptr<kepObj> ImportMorph(CSWFTag* tag);
    std::unique_ptr<kepObj> ImportButton(CSWFTag* tag);
    void ImportExports(CSWFTag* tag);
    void ImportImports(CSWFTag* tag);
    void ImportClassPlaceholder(CSWFTag* tag);
    void ImportSymbolClass(CSWFTag* tag);
    kepMCObj* AddPlaceholder(const CSWFTag& tag, uint16_t id, const std::string& identifier);

    // Timeline import.
    kepFrameClip* PlaceCharacter(kepLayer* layer, uint16_t frame, const CSWFCharacterVal& v);
    kepObj* ObjectFor(const CSWFCharacterVal& v);
    void AddFrameAction(kepLayer* actions, uint16_t frame, const uint8_t* bytes, uint32_t size);
    void AddInitAction(CSWFSpriteTag* sprite, kepMovieClip* clip);
    void AddFrameLabel(SwfLayerStack& stack, uint16_t frame, const std::string& label);
    void AddStartSound(SwfLayerStack& stack, uint16_t frame, const CSWFTag& tag, SwfSoundTargets& targets);
    void AddStreamSound(kepLayer* streamLayer, const CSWFTag& head);
    void ImportButtonSound(CSWFTag* tag);

    // Glyph splitting.
    void RunHooks(kepObj& obj);
    void SplitGlyphs(uint16_t fontId, const CSWFTag& glyphTag, const kepFont* font);
    std::unique_ptr<kepObj> SplitStaticText(CSWFTag* tag);

public:
    // Fills a placed sound from a StartSound body (sound id, SOUNDINFO); false, nothing filled,
    // when the id names no decoded sound of the library or the record runs past the body.
    bool FillSoundInstance(const uint8_t* body, uint32_t size, kepSoundInstance& instance) const;

private:

    CSWFParse* m_parser;
    kepLibrary* m_library;
    SwfImportReport m_report;
    std::set<const CSWFTag*> m_inProgress;      // tags being imported: a link cycle stops here
    std::set<uint32_t> m_importRecordsDone;    // ImportAssets records (one tag per pair)
    std::set<const kepObj*> m_movieFonts;       // the fonts of the movie's own tags (in the library)
    uint32_t m_depth = 0;                       // nested imports (children, sprites)
    // What the import's shapes and morphs may still spend on planarizing.
    v2::PlanarizeBudget m_planarizeBudget{v2::kMaxPlanarizeWork, kMaxImportPlanarizeWork};
    kepWalkBound m_walkBound;
    // Morph tags refused for their planarizing work: a later placement or reference
    // is refused at once instead of planarizing them again.
    std::set<const CSWFTag*> m_planarizeRefused;
    // Glyph clips per font id (objects of the library) and the font's glyph units per em.
    std::map<uint16_t, std::vector<kepMCObj*>> m_glyphClips;
    std::map<uint16_t, uint32_t> m_glyphUnits;
};

// Deepest nesting of imports on the spot (referenced children, sprite timelines).
inline constexpr uint32_t kMaxImportDepth = 64;
