#pragma once
// The morph shape: a library object holding an imported DefineMorphShape or DefineMorphShape2
// character as its raw tag body (the bytes after the character id, in the data blob) and the
// start and end shapes rebuilt from it. Documents carry the blob; the shapes are parsed from the
// blob again on reading, and the two shape records written after it only give the images.
//
// The blob names the images of its bitmap fills by the movie's character ids, which the objects
// keep only until they join a library under other ids or a document numbers them anew on saving;
// the stored shape records name the images themselves, and reading takes the images from them.
//
// The morph version (1 or 2) picks the body layout. It travels in the base record's source tag
// code (46 or 84), which every reader of the format already reads and keeps; objects stored
// without it are recognised by trying the first layout and then the second.
//
// A morph keeps the in-betweens it was drawn at (InBetween), a few ratios of them, so that a
// placement drawn again is not built and planarized again; any change of the morph forgets them.
// What is kept stays within a few times the morph's own edges.
//
// Thread safety: kepMorphShape's const functions may run on several threads at once while no
// thread changes the object: the kept in-betweens are guarded by the object's own mutex, and the
// shapes InBetween hands out are shared and never changed (drawing them is const). The renderer
// draws a document on one thread at a time (the template chooser's worker draws documents of
// its own), so no two threads wait on one morph's in-between in practice.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "geometry/shape.h"
#include "model/obj.h"

class kepImage;
class kepLibrary;

inline constexpr uint16_t kSwfTagDefineMorphShape = 46;
inline constexpr uint16_t kSwfTagDefineMorphShape2 = 84;

// The planarizing work a morph shape's document record adds to its read's total: one unit for
// every kMorphRecordBytesPerWork bytes of the record, at most what its two shapes may take
// (kMaxPlanarizeWork each). A morph this program saved holds its start and end shapes as they
// were rebuilt, planar, and their edges take far more bytes than the rebuild's work (6 to 13
// bytes a unit for grids and stars of crossing strokes and for curves crossing strokes, about
// 30 for curves alone), so a document reads back every morph it holds, however many it
// gathered; a file made to cost more gets no more work than its bytes pay for.
inline constexpr uint64_t kMorphRecordBytesPerWork = 2;
inline constexpr uint64_t MorphRecordWork(uint64_t recordBytes) {
    return std::min(recordBytes / kMorphRecordBytesPerWork, 2 * v2::kMaxPlanarizeWork);
}

class kepMorphShape : public kepObj {
public:
    kepMorphShape();
    ~kepMorphShape() override;

    // The base record (blob included), then the start and the end shape records.
    void Write(oBinStream& out) override;
    // Reads the base record and the two shape records (the older object-and-shape form up to
    // 2.60), then rebuilds both shapes from the blob, their bitmap fills taking the images the
    // stored shape records name (by the blob's ids in the target library when those records do
    // not match the blob, and in the older form). A blob that does not parse leaves both shapes
    // empty, and so does one whose planarizing passes one shape's bound or what the stream's
    // total has left (kepStreamPlanarizeBudget, geometry/shape.h), which the rebuild takes its
    // work from once; such a morph is counted on the stream (iBinStream::CountShapeLeftEmpty).
    // Before the rebuild the record adds MorphRecordWork of its size to that total. Only a
    // damaged stream raises DamagedDataError.
    void Read(iBinStream& in) override;
    // -1 for null or an object of another class; else copies the base, both shapes, the records
    // and the version, and returns 1.
    int32_t CopyTo(kepObj* other) const override;
    std::unique_ptr<kepObj> Clone() const override;
    std::unique_ptr<kepMorphShape> CloneMorph() const;
    // The image of every bitmap fill of the start shape, once per fill.
    void CollectUsedObjects(std::vector<kepObj*>& used) const override;

    // Parses the blob with the current version into both shapes; bitmap fills look their
    // images up in library (may be null). False, with both shapes empty, when the body is
    // damaged. bitmapIds (optional) receives the character id of every bitmap fill read, as
    // kepShapeParser::SetBitmapIdCollector describes. Both shapes are planarized within budget
    // (optional; by default each within one shape's bound, kMaxPlanarizeWork): edges past it
    // fail the read as a damaged body does, with budget->refused set.
    bool ReadMorphTag(kepLibrary* library, std::vector<uint16_t>* bitmapIds = nullptr,
                      v2::PlanarizeBudget* budget = nullptr);
    // Reads the blob as ReadMorphTag does only for the ids of the bitmaps its fills name
    // (appended to bitmapIds): the same ids and the same result, but neither shape is built,
    // and this object is left as it was.
    bool ReadMorphBitmapIds(std::vector<uint16_t>& bitmapIds);

    // 1 for DefineMorphShape, 2 for DefineMorphShape2; also sets the source tag code.
    void SetMorphVersion(uint8_t version);
    uint8_t GetMorphVersion() const { return m_version; }

    // The shapes to change: the kept in-betweens are forgotten first (a caller edits the shape
    // before the morph is drawn again).
    kepShape& StartShape() {
        ForgetInBetweens();
        return *m_start;
    }
    kepShape& EndShape() {
        ForgetInBetweens();
        return *m_end;
    }
    const kepShape& StartShape() const { return *m_start; }
    const kepShape& EndShape() const { return *m_end; }
    const std::vector<kepShapeRecord>& StartRecords() const { return m_startRecords; }
    const std::vector<kepShapeRecord>& EndRecords() const { return m_endRecords; }

    // The shape at t (0: the start shape, 1: the end shape; clamped, NaN is 0), made anew: its
    // start and end edges paired one to one, points, colours, line widths and gradient stops
    // interpolated, then planarized within `work` (at most one shape's bound, kMaxPlanarizeWork)
    // and normalized. Past it the interpolated edges are kept as they are given
    // (kepShape::PlanarizeOrKeepAsGiven): strokes and fills drawn as the records give them,
    // whatever they cross.
    std::unique_ptr<kepShape> MakeInBetween(double t, uint64_t work = v2::kMaxPlanarizeWork) const;
    // The shape a placement's ratio draws (MakeInBetween at ratio / 65535), made on the first call
    // for the ratio and kept while the morph stays as it is: a later call hands back the same
    // shape without building or planarizing it again. The last kMaxKeptInBetweens ratios asked
    // for are kept. Each is planarized within KeptInBetweenWork, a few times the edges of the
    // start and end shapes, and kept as given past it (one edge for each paired edge record), so
    // that a kept shape holds at most a few times what the morph holds: an in-between whose edges
    // cross far more often than the morph's ends (strokes turning from upright to level, each
    // crossing the others half way) is drawn from its edges as given, as a player draws it.
    // Never null.
    std::shared_ptr<const kepShape> InBetween(uint16_t ratio) const;
    static constexpr size_t kMaxKeptInBetweens = 4;
    static constexpr uint64_t kKeptInBetweenWorkPerEdge = 4;
    static constexpr uint64_t kMinKeptInBetweenWork = 4096;
    // The planarizing work an in-between InBetween makes may take.
    uint64_t KeptInBetweenWork() const;
    // How many in-betweens InBetween has made (diagnostics, which the tests read).
    uint64_t InBetweensMade() const;

    // The end edges take their styles from the start records and keep only their own move-to
    // points (exposed for the tests).
    static std::vector<kepShapeRecord> AlignEndRecords(const std::vector<kepShapeRecord>& start,
                                                       const std::vector<kepShapeRecord>& end);

private:
    // The image of a bitmap fill's character id (null: none, the fill becomes solid red).
    using ImageLookup = std::function<kepImage*(uint16_t id)>;
    bool ReadMorphTagWith(const ImageLookup& images, v2::PlanarizeBudget* budget = nullptr);
    // Reads the blob; with build false it stops once the whole of it has read. budget as
    // ReadMorphTag takes it.
    void Parse(int version, const ImageLookup& images, bool build = true, v2::PlanarizeBudget* budget = nullptr);

    // Drops the kept in-betweens; every change of the shapes, records or styles calls it.
    void ForgetInBetweens();

    uint8_t m_version = 1;
    std::unique_ptr<kepShape> m_start;
    std::unique_ptr<kepShape> m_end;
    std::vector<kepShapeRecord> m_startRecords;
    std::vector<kepShapeRecord> m_endRecords;

    struct KeptInBetween {
        uint16_t ratio = 0;
        std::shared_ptr<const kepShape> shape;
    };
    mutable std::mutex m_keptMutex;               // guards m_kept and m_inBetweensMade
    mutable std::vector<KeptInBetween> m_kept;  // the most recently asked for last
    mutable uint64_t m_inBetweensMade = 0;
};

// Registers the library-object classes of this folder with the type-code factory (the morph
// shape, 0x204). Users of the folder call it once; calling it again is harmless.
void RegisterGeometryTypes();
