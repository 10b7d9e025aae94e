#pragma once
// The SVG exporter: writes the first frame of a document's root scene as an SVG 1.1 file, every
// shape a group with one path per fill style and one per stroked path, gradients as paint
// servers standing inside the shape's group. The whole text is built in memory and written in
// one piece through the atomic writer.
//
// What is written is what the stage shows: the frame's character list (its visible layers, each
// frame clip's keys with its drawing over them) walked as the canvas and the picture export walk
// it (WalkCharacterList, render/objects.h), so the elements stack in the order they are drawn.
// Pictures become patterned rectangles, texts their glyph clips, morph shapes their shape at the
// placement's ratio, and clips (shape clips, groups, symbols, buttons) their own characters at
// the frame; a clip whose character has shadows, glows or bevels sits in a group using a filter
// of them. Videos, sounds and the like are not written, as the canvas draws none. The walk keeps
// to the bound of visits the canvas keeps to (timeline/walkmeter.h), each shape charged the bytes
// it wrote against the bound of work: a clip placed over and over through nested clips is
// written only as far as the bounds allow (PartsLeftOut), so that the text grows with the
// document, not with the copies a few bytes can ask for.
//
// Ids are numbered per export: the writer's three counters (shape groups "PathID_<n>", paint
// servers, filters and their results) start again at 1 with each BuildText, so one document
// always exports to the same text.
//
// Numbers are written in the classic form whatever the locale: the general format with six
// significant digits ("12.5", "0.05", "1e+06"); a non-finite value is written as 0.
//
// Thread safety: one writer is used by one thread at a time; writers on different documents may
// run at once (each owns its counters). The free functions may run concurrently.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <memory>
#include <unordered_map>
#include <vector>

#include "timeline/docsettings.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/valuetypes.h"
#include "swf/swffilter.h"
#include "timeline/walkmeter.h"

class kepMovieClip;
struct kepFilterEntry;

// RFC 4648 Base64 with "=" padding and no line breaks.
std::string Base64Encode(const uint8_t* data, size_t size);

// Appends a double in the general format, precision 6, classic locale; non-finite gives "0".
void SvgAppendNumber(std::string& out, double value);

// "matrix(a, b, c, d, e, f)": the four factors as stored, the translation in pixels.
std::string SvgWriteMatrix(const kepMatrix& m);

// An edge of a fill's outline, turned so that the fill lies on its left.
struct SvgDirectedEdge {
    POINT start;
    POINT control;
    POINT end;
    bool straight;
};

// The contours a fill's path is written from, in order. Each edge, in order, joins the first
// contour (in the order they were begun) that takes it, or begins a new one. An open contour takes
// an edge starting at its end (behind) or ending at its start (in front), unless the edge runs
// between the same two points as its first or last edge; a closed contour takes an edge starting
// where one of its edges starts, in front of the first such edge. Afterwards open contours are
// joined end to start, each with the later ones. Time grows with the edges times the log of their
// number (plus the edges sharing a start point within one closed contour).
std::vector<std::vector<SvgDirectedEdge>> ChainSvgContours(const std::vector<SvgDirectedEdge>& edges);

// The kinds of effect the canvas draws and an SVG filter cannot express, as SvgWriter counts
// them (the last: any other the writer meets).
enum class SvgLostEffect : uint8_t { kBlur, kGradientGlow, kGradientBevel, kColourAdjustment, kReflection, kOther };
inline constexpr size_t kSvgLostEffectKinds = 6;

class SvgWriter {
public:
    // settings: non-owning, the document's record, which must outlive the writer. path: UTF-8.
    SvgWriter(const DocSettings* settings, std::string path);
    ~SvgWriter();
    SvgWriter(const SvgWriter&) = delete;
    SvgWriter& operator=(const SvgWriter&) = delete;

    // Builds the document text and writes it to the path. False when the file could not be
    // written; nothing is left on disk then, and the text is discarded.
    bool Write();

    // Builds the document text without writing it (what Write puts in the file). Restarts the
    // id counters.
    std::string BuildText();

    // Appends a filter element for the drop shadows, glows and bevels among the effects (other
    // kinds and hidden entries are left out) and gives its number; 0, writing nothing, when
    // none is handled. width, height: the object's size in pixels. The filter and its results
    // take their numbers from one counter of this export.
    uint32_t WriteFilter(const std::vector<std::unique_ptr<kepFilterEntry>>& effects, int64_t width, int64_t height);
    // The same for a character's filters (the visible entries of its key).
    uint32_t WriteFilter(const SwfFilterList& filters, int64_t width, int64_t height);
    // The text appended so far (by WriteFilter; BuildText hands its text over).
    const std::string& Text() const { return m_out; }
    // The filters of the written clips an SVG filter cannot express (blurs, gradient glows and
    // bevels, colour matrices, reflections) while the canvas draws them, counted since the last
    // BuildText: what the file lacks of the stage's picture, for the caller to tell the user. All
    // of them, and those of one kind.
    int32_t EffectsLeftOut() const;
    int32_t EffectsLeftOut(SvgLostEffect kind) const { return m_effectsLeftOut[size_t(kind)]; }
    // The kinds of effect left out, each with how many, in the order of SvgLostEffect and joined
    // by ", " ("reflections: 1", "blurs: 2, reflections: 1"); "" when none is. text(id, count):
    // the string table's text of a kind (id) filled with the count, in the language wanted.
    std::string EffectsLeftOutText(const std::function<std::string(uint32_t id, int32_t count)>& text) const;
    // Whether the last BuildText left copies of placed things out: the frame's walk (its nested
    // clips, and their bounds) passed the bound of its visits or of the bytes it writes
    // (timeline/walkmeter.h), as the canvas's would. The caller tells the user.
    bool PartsLeftOut() const { return m_partsLeftOut; }
    // The bound of the walk's visits and work (the default unless a caller that must write
    // faster gives a smaller one).
    void SetWalkBound(const kepWalkBound& bound) { m_walkBound = bound; }

private:
    // The walk's sink writing the elements.
    class Sink;

    void WriteHeader();
    uint32_t WriteFilterOf(const std::vector<const CSWFFilter*>& filters, int64_t width, int64_t height);
    // Writes the filter of a clip's filters and opens the group it applies to; gives the
    // filter's number, or 0 when nothing was written (no effect the writer can express). The
    // caller closes the group after the clip's content. bounds: the clip's, in twips as placed.
    uint32_t OpenFilterGroup(const SwfFilterList& filters, const RECT& bounds);
    void WriteShape(const kepShape& shape, const kepMatrix& m, const kepCxform& c);
    void WriteFillPaths(const kepShape& shape);
    // Append a fill's or a line's style text; paintId is the paint server written before the
    // path (empty: the solid form).
    void AppendFillStyle(const kepFillStyle* fill, const std::string& paintId);
    void AppendStrokeStyle(const kepLineStyle* line, const std::string& paintId);
    // A rough size of the text for the clip's first frame, so the text is built in one allocation.
    // depth guards against clips that place themselves in damaged documents; known holds the
    // estimates of the clips met so far, each made once however often the clip is placed.
    static size_t EstimateSize(const kepMovieClip* clip, int depth,
                               std::unordered_map<const kepMovieClip*, size_t>& known);
    // Writes the paint server of a non-solid fill and gives its id; empty when the fill has
    // nothing to paint with (then the caller uses the solid form).
    std::string WritePaintServer(const kepFillStyle& fill);
    // A pattern showing the fill's picture; empty when there is no picture to show.
    std::string WriteBitmapPattern(const kepFillStyle& fill);
    void WriteGradient(const kepFillStyle& fill, const std::string& id, bool radial);

    const DocSettings* m_settings;  // non-owning: the document's
    std::string m_path;
    std::string m_out;
    // The last id given to a shape group, a paint server, a filter or filter result in this export.
    uint32_t m_pathIds = 0;
    uint32_t m_paintIds = 0;
    uint32_t m_filterIds = 0;
    std::array<int32_t, kSvgLostEffectKinds> m_effectsLeftOut{};
    bool m_partsLeftOut = false;
    kepWalkBound m_walkBound;
    // Buffers reused from shape to shape.
    struct Scratch;
    std::unique_ptr<Scratch> m_scratch;
};
