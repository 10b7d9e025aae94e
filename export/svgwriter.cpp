#include "export/svgwriter.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/base/stringids.h"
#include "codec/png_glue.h"
#include "model/gradient.h"
#include "model/image.h"
#include "swf/swffilter.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/filterentry.h"
#include "model/obj.h"
#include "platform/files.h"
#include "render/filters.h"
#include "render/objects.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/walkmeter.h"

namespace {

void AppendInt(std::string& out, int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendTwips(std::string& out, int32_t twips) { SvgAppendNumber(out, twips / 20.0); }

void AppendColor(std::string& out, const kepColor& c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char text[6] = {kHex[c.red >> 4],   kHex[c.red & 15],  kHex[c.green >> 4],
                          kHex[c.green & 15], kHex[c.blue >> 4], kHex[c.blue & 15]};
    out.append(text, sizeof text);
}

void AppendAlpha(std::string& out, uint8_t alpha) { SvgAppendNumber(out, alpha / 255.0); }

bool SameEnds(const SvgDirectedEdge& a, const SvgDirectedEdge& b) {
    return (a.start == b.start && a.end == b.end) || (a.start == b.end && a.end == b.start);
}

// A contour's edges are those of front, last first, then those of back; both vectors keep their
// memory when the contour is reset, so contours are reused from fill to fill.
struct Contour {
    std::vector<SvgDirectedEdge> front;
    std::vector<SvgDirectedEdge> back;
    POINT start{};
    POINT end{};
    bool closed = false;
    bool absorbed = false;

    void Reset() {
        front.clear();
        back.clear();
        closed = false;
        absorbed = false;
    }
    bool Empty() const { return front.empty() && back.empty(); }
    const SvgDirectedEdge& First() const { return front.empty() ? back.front() : front.back(); }
    const SvgDirectedEdge& Last() const { return back.empty() ? front.front() : back.back(); }
    template <class F>
    void ForEach(F&& f) const {
        for (auto it = front.rbegin(); it != front.rend(); ++it) f(*it);
        for (const SvgDirectedEdge& e : back) f(e);
    }
    // Puts every edge in back.
    void Flatten() {
        if (front.empty()) return;
        std::reverse(front.begin(), front.end());
        front.insert(front.end(), back.begin(), back.end());
        front.swap(back);
        front.clear();
    }
    // Puts the other's edges in front of these, or behind them.
    void Prepend(const Contour& other) {
        for (auto it = other.back.rbegin(); it != other.back.rend(); ++it) front.push_back(*it);
        front.insert(front.end(), other.front.begin(), other.front.end());
    }
    void Append(const Contour& other) {
        other.ForEach([this](const SvgDirectedEdge& e) { back.push_back(e); });
    }

    bool Offer(const SvgDirectedEdge& e) {
        if (Empty()) {
            back.push_back(e);
            start = e.start;
            end = e.end;
            closed = start == end;
            return true;
        }
        if (closed) {
            Flatten();
            for (auto it = back.begin(); it != back.end(); ++it) {
                if (it->start == e.start) {
                    back.insert(it, e);
                    return true;
                }
            }
            return false;
        }
        if (SameEnds(First(), e) || SameEnds(Last(), e)) return false;
        if (end == e.start) {
            back.push_back(e);
            end = e.end;
        } else if (start == e.end) {
            front.push_back(e);
            start = e.start;
        } else {
            return false;
        }
        closed = start == end;
        return true;
    }
};

// Contours in use are the first count of the pool; the rest keep their memory for later fills.
struct ContourPool {
    std::vector<Contour> contours;
    size_t count = 0;

    void Clear() { count = 0; }
    Contour& Begin() {
        if (count == contours.size()) contours.emplace_back();
        Contour& c = contours[count++];
        c.Reset();
        return c;
    }
};

uint64_t PointKey(const POINT& p) { return (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y); }

// Contour numbers by a point, each set in ascending order.
using PointIndex = std::unordered_map<uint64_t, std::set<size_t>>;

void IndexAdd(PointIndex& index, const POINT& p, size_t i) { index[PointKey(p)].insert(i); }

void IndexRemove(PointIndex& index, const POINT& p, size_t i) {
    const auto it = index.find(PointKey(p));
    if (it == index.end()) return;
    it->second.erase(i);
    if (it->second.empty()) index.erase(it);
}

const std::set<size_t>* IndexFind(const PointIndex& index, const POINT& p) {
    const auto it = index.find(PointKey(p));
    return it == index.end() ? nullptr : &it->second;
}

// Chains the edges into contours. Each edge goes to the first contour, in the order they were
// begun, that takes it (Contour::Offer), or begins a new one. Only contours that can take an edge
// are asked: open ones whose end is the edge's start or whose start is its end, closed ones with
// an edge starting where the edge starts; the indexes below keep those by point.
// Fills of at most this many edges ask every contour in turn: the indexes cost more than they save.
constexpr size_t kIndexedChainingFrom = 48;

void ChainEdges(const std::vector<SvgDirectedEdge>& edges, ContourPool& pool) {
    pool.Clear();
    std::vector<Contour>& contours = pool.contours;
    if (edges.size() < kIndexedChainingFrom) {
        for (const SvgDirectedEdge& e : edges) {
            bool taken = false;
            for (size_t i = 0; i < pool.count; ++i)
                if (contours[i].Offer(e)) {
                    taken = true;
                    break;
                }
            if (!taken) pool.Begin().Offer(e);
        }
        return;
    }
    PointIndex openByStart, openByEnd, closedByEdgeStart;
    std::vector<size_t> candidates;
    for (const SvgDirectedEdge& e : edges) {
        candidates.clear();
        for (const std::set<size_t>* s : {IndexFind(openByEnd, e.start), IndexFind(openByStart, e.end),
                                          IndexFind(closedByEdgeStart, e.start)})
            if (s) candidates.insert(candidates.end(), s->begin(), s->end());
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        size_t taker = pool.count;
        POINT oldStart{}, oldEnd{};
        bool wasClosed = false;
        for (size_t i : candidates) {
            Contour& c = contours[i];
            oldStart = c.start, oldEnd = c.end, wasClosed = c.closed;
            if (c.Offer(e)) {
                taker = i;
                break;
            }
        }
        if (taker == pool.count) {
            pool.Begin().Offer(e);
            wasClosed = false;
        } else if (wasClosed) {
            continue;  // e.start is indexed already
        } else {
            IndexRemove(openByStart, oldStart, taker);
            IndexRemove(openByEnd, oldEnd, taker);
        }
        const Contour& c = contours[taker];
        if (c.closed) {
            c.ForEach([&](const SvgDirectedEdge& d) { IndexAdd(closedByEdgeStart, d.start, taker); });
        } else {
            IndexAdd(openByStart, c.start, taker);
            IndexAdd(openByEnd, c.end, taker);
        }
    }
}

void AppendEdgeCommand(std::string& out, const SvgDirectedEdge& e) {
    if (e.straight) {
        out += 'L';
    } else {
        out += 'Q';
        AppendTwips(out, e.control.x);
        out += ' ';
        AppendTwips(out, e.control.y);
        out += ' ';
    }
    AppendTwips(out, e.end.x);
    out += ' ';
    AppendTwips(out, e.end.y);
}

void AppendMove(std::string& out, const POINT& p) {
    out += 'M';
    AppendTwips(out, p.x);
    out += ' ';
    AppendTwips(out, p.y);
}

// Joins open contours whose ends meet: for each open contour in turn, the first later open
// contour whose end is its start is put in front of it, or else the first whose start is its end
// behind it, and the search starts afresh after each join. (A contour keeps its open mark when
// joins bring its ends together.) Joined contours are marked absorbed and left empty.
void JoinOpenContours(ContourPool& pool) {
    std::vector<Contour>& contours = pool.contours;
    const size_t count = pool.count;
    if (count < 2) return;
    size_t open = 0;
    for (size_t i = 0; i < count; ++i) open += !contours[i].closed;
    if (open < 2) return;  // nothing to join
    PointIndex byStart, byEnd;
    for (size_t i = 0; i < count; ++i) {
        if (contours[i].closed) continue;
        IndexAdd(byStart, contours[i].start, i);
        IndexAdd(byEnd, contours[i].end, i);
    }
    // The first open contour after i in the set, or none.
    const auto after = [](const std::set<size_t>* s, size_t i) {
        if (s == nullptr) return SIZE_MAX;
        const auto it = s->upper_bound(i);
        return it == s->end() ? SIZE_MAX : *it;
    };
    for (size_t i = 0; i + 1 < count; ++i) {
        Contour& a = contours[i];
        if (a.closed || a.absorbed) continue;
        for (;;) {
            const size_t front = after(IndexFind(byEnd, a.start), i), back = after(IndexFind(byStart, a.end), i);
            const size_t j = std::min(front, back);
            if (j == SIZE_MAX) break;
            Contour& b = contours[j];
            if (j == front) {
                a.Prepend(b);
                a.start = b.start;
            } else {
                a.Append(b);
                a.end = b.end;
            }
            IndexRemove(byStart, b.start, j);
            IndexRemove(byEnd, b.end, j);
            b.absorbed = true;
            b.front.clear();
            b.back.clear();
        }
    }
}

}  // namespace

std::vector<std::vector<SvgDirectedEdge>> ChainSvgContours(const std::vector<SvgDirectedEdge>& edges) {
    ContourPool pool;
    ChainEdges(edges, pool);
    JoinOpenContours(pool);
    std::vector<std::vector<SvgDirectedEdge>> out;
    out.reserve(pool.count);
    for (size_t i = 0; i < pool.count; ++i) {
        const Contour& c = pool.contours[i];
        if (c.absorbed) continue;
        std::vector<SvgDirectedEdge>& chain = out.emplace_back();
        c.ForEach([&](const SvgDirectedEdge& e) { chain.push_back(e); });
    }
    return out;
}

std::string Base64Encode(const uint8_t* data, size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const uint32_t v = uint32_t(data[i]) << 16 | (two ? uint32_t(data[i + 1]) << 8 : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += two ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

void SvgAppendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0.0;
    if (value == 0.0) value = 0.0;  // no "-0"
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

namespace {

void AppendMatrix(std::string& out, const kepMatrix& m) {
    out += "matrix(";
    SvgAppendNumber(out, m.ScaleX);
    out += ", ";
    SvgAppendNumber(out, m.RotateSkew0);
    out += ", ";
    SvgAppendNumber(out, m.RotateSkew1);
    out += ", ";
    SvgAppendNumber(out, m.ScaleY);
    out += ", ";
    AppendTwips(out, m.TranslateX);
    out += ", ";
    AppendTwips(out, m.TranslateY);
    out += ')';
}

}  // namespace

std::string SvgWriteMatrix(const kepMatrix& m) {
    std::string out;
    AppendMatrix(out, m);
    return out;
}

struct SvgWriter::Scratch {
    std::vector<std::pair<int32_t, SvgDirectedEdge>> fillEdges;
    std::vector<SvgDirectedEdge> edges;
    ContourPool contours;
};

SvgWriter::SvgWriter(const DocSettings* settings, std::string path)
    : m_settings(settings), m_path(std::move(path)), m_scratch(std::make_unique<Scratch>()) {}

SvgWriter::~SvgWriter() = default;

// Writes each shape the walk hands on; a clip's characters are walked in turn, inside the group of
// its filter when it has one.
class SvgWriter::Sink final : public CharacterSink {
public:
    explicit Sink(SvgWriter& writer) : w_(writer) {}
    void Shape(const kepShape& shape, const kepCxform& c, const kepMatrix& m, bool withParts) override {
        const size_t before = w_.m_out.size();
        w_.WriteShape(shape, m, c);
        if (withParts)
            for (const auto& part : shape.Attached())
                if (part) w_.WriteShape(*part, part->transform.Concat(m), c);
        Charge(shape, before);
    }
    void Object(kepObj* object, uint16_t frame, const kepMatrix& m, const kepCxform& c,
                const SwfFilterList& filters) override {
        if (object->GetType() == kepObjImage) {
            if (auto* image = dynamic_cast<kepImage*>(object)) {
                kepShape rect;
                rect.MakeImageRect(image);
                const size_t before = w_.m_out.size();
                w_.WriteShape(rect, m, c);
                Charge(rect, before);
            }
            return;
        }
        kepCharacterList list;
        if (!CollectClipObjectCharacters(object, frame, list)) return;
        uint32_t filter = 0;
        if (!filters.empty()) {
            // As the canvas, which draws a filtered clip of no area not at all.
            RECT b{};
            const kepTransformSpec spec{BoundsMode::ExactWithStrokes, m};
            list.GetBounds(&b, &spec);
            if (b.right <= b.left || b.bottom <= b.top) return;
            filter = w_.OpenFilterGroup(filters, b);
        }
        WalkCharacterList(list, m, c, *this);
        if (filter) w_.m_out += "</g>\n";
    }
    // The page the file shows (its width and height in pixels, nothing drawn outside), and two
    // pixels around it: a text reaching into it writes the glyphs there only.
    std::optional<RECT> Reach() const override {
        if (w_.m_settings == nullptr) return std::nullopt;
        const int64_t w = w_.m_settings->canvasWidth, h = w_.m_settings->canvasHeight;
        auto twips = [](int64_t px) { return static_cast<int32_t>(std::clamp<int64_t>(px * 20, INT32_MIN, INT32_MAX)); };
        return RECT{twips(-2), twips(-2), twips(w + 2), twips(h + 2)};
    }

private:
    // A shape written costs the walk the bytes it wrote; the shape's edges held in the document
    // grow the bound (timeline/walkmeter.h).
    void Charge(const kepShape& shape, size_t before) const {
        kepWalkMeter* meter = CurrentWalkMeter();
        if (meter == nullptr) return;
        int64_t edges = 0;
        for (const v2::Path* path = shape.firstPath; path; path = path->next)
            for (const v2::Edge* e = path->first; e; e = e->next) ++edges;
        meter->MeetShape(&shape, edges);
        meter->Charge(int64_t(w_.m_out.size() - before) * kWalkWorkPerSvgByte);
    }

    SvgWriter& w_;
};

std::string SvgWriter::BuildText() {
    m_out.clear();
    // Each export numbers its ids from 1: one document gives the same text every time.
    m_pathIds = m_paintIds = m_filterIds = 0;
    m_effectsLeftOut.fill(0);
    m_partsLeftOut = false;
    // The walk over the frame's characters, nested clips and their bounds count into one meter.
    kepWalkMeter meter(m_walkBound);
    const kepWalkScope scope(meter);
    // What the stage shows of the first frame: its visible layers, bottom to top.
    kepCharacterList frame;
    if (m_settings && m_settings->scene) m_settings->scene->CollectCharacters(frame, kepFrameRange{});
    // The estimate is capped: a damaged document's nesting must not reserve without bound.
    constexpr size_t kMaxReserve = size_t(64) << 20;
    std::unordered_map<const kepMovieClip*, size_t> estimates;
    m_out.reserve(std::min(EstimateSize(m_settings ? m_settings->scene.get() : nullptr, 0, estimates), kMaxReserve));
    WriteHeader();
    Sink sink(*this);
    WalkCharacterList(frame, kepMatrix(), kepCxform(), sink);
    m_out += "</svg>\n";
    m_partsLeftOut = meter.LeftOut();
    return std::move(m_out);
}

bool SvgWriter::Write() {
    const std::string text = BuildText();
    m_out.clear();
    return WriteTextFile(m_path, text, false);
}

void SvgWriter::WriteHeader() {
    m_out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    m_out += "<svg version=\"1.1\" id=\"Layer_1\"\n";
    m_out += "xmlns=\"http://www.w3.org/2000/svg\"\n";
    m_out += "xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n";
    m_out += "width=\"";
    AppendInt(m_out, m_settings ? m_settings->canvasWidth : 0);
    m_out += "px\" height=\"";
    AppendInt(m_out, m_settings ? m_settings->canvasHeight : 0);
    m_out += "px\"\n";
    m_out += "xml:space=\"preserve\">\n";
}

uint32_t SvgWriter::OpenFilterGroup(const SwfFilterList& filters, const RECT& bounds) {
    const uint32_t filter =
        WriteFilter(filters, (int64_t(bounds.right) - bounds.left) / 20, (int64_t(bounds.bottom) - bounds.top) / 20);
    if (filter) {
        m_out += "<g style=\"filter:url(#filter";
        AppendInt(m_out, filter);
        m_out += ");\">\n";
    }
    return filter;
}

void SvgWriter::WriteShape(const kepShape& shape, const kepMatrix& m, const kepCxform& c) {
    const uint32_t n = ++m_pathIds;
    m_out += "<g id=\"PathID_";
    AppendInt(m_out, n);
    m_out += "\" transform=\"";
    AppendMatrix(m_out, m);
    m_out += "\" opacity=\"";
    SvgAppendNumber(m_out, c.AlphaMult);
    m_out += "\">\n";

    WriteFillPaths(shape);

    for (const v2::Path* path = shape.firstPath; path; path = path->next) {
        if (path->lineIndex == 0 || !path->first) continue;
        const kepLineStyle* line = shape.GetLineStyle(path->lineIndex);
        // A line painted by a gradient or a picture writes its paint server ahead of the path.
        const std::string paintId =
            line && line->fill && line->fill->type != kepFillSolid ? WritePaintServer(*line->fill) : std::string();
        m_out += "<path style=\"fill:none;";
        AppendStrokeStyle(line, paintId);
        m_out += "\" d=\"";
        AppendMove(m_out, path->first->start);
        for (const v2::Edge* e = path->first; e; e = e->next) {
            AppendEdgeCommand(m_out, SvgDirectedEdge{e->start, e->control, e->end, e->straight});
        }
        if (path->last->end == path->first->start) m_out += 'z';
        m_out += "\" />\n";
    }
    m_out += "</g>\n";
}

void SvgWriter::WriteFillPaths(const kepShape& shape) {
    // Every edge once per fill it bounds, turned so that the fill lies on its left.
    // Gathered in path order, then grouped by fill in ascending order keeping that order.
    std::vector<std::pair<int32_t, SvgDirectedEdge>>& all = m_scratch->fillEdges;
    all.clear();
    for (const v2::Path* path = shape.firstPath; path; path = path->next) {
        for (const v2::Edge* e = path->first; e; e = e->next) {
            if (e->fill0 != 0) all.emplace_back(e->fill0, SvgDirectedEdge{e->start, e->control, e->end, e->straight});
            if (e->fill1 != 0) all.emplace_back(e->fill1, SvgDirectedEdge{e->end, e->control, e->start, e->straight});
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SvgDirectedEdge>& edges = m_scratch->edges;
    ContourPool& pool = m_scratch->contours;
    for (size_t from = 0; from < all.size();) {
        const int32_t fill = all[from].first;
        size_t to = from;
        edges.clear();
        while (to < all.size() && all[to].first == fill) edges.push_back(all[to++].second);
        from = to;
        ChainEdges(edges, pool);
        JoinOpenContours(pool);

        const kepFillStyle* style = fill == 0 ? nullptr : shape.GetFillStyle(fill);
        // A gradient or a picture writes its paint server ahead of the path.
        const std::string paintId =
            style && style->type != kepFillSolid ? WritePaintServer(*style) : std::string();
        m_out += "<path style=\"";
        AppendFillStyle(style, paintId);
        m_out += "\" d=\"";
        for (size_t i = 0; i < pool.count; ++i) {
            const Contour& c = pool.contours[i];
            if (c.absorbed || c.Empty()) continue;
            AppendMove(m_out, c.First().start);
            c.ForEach([this](const SvgDirectedEdge& e) { AppendEdgeCommand(m_out, e); });
        }
        m_out += "\" />\n";
    }
}

void SvgWriter::AppendFillStyle(const kepFillStyle* fill, const std::string& paintId) {
    if (!fill) return;
    if (!paintId.empty()) {
        m_out += "fill:url(#";
        m_out += paintId;
        m_out += ") ";
        return;
    }
    m_out += "fill:#";
    AppendColor(m_out, fill->color);
    m_out += ";fill-opacity:";
    AppendAlpha(m_out, fill->color.alpha);
}

void SvgWriter::AppendStrokeStyle(const kepLineStyle* line, const std::string& paintId) {
    if (!line) return;
    m_out += "stroke-width:";
    SvgAppendNumber(m_out, std::max(line->width / 20.0, 0.7));
    m_out += ";stroke-linecap:";
    static constexpr const char* kCaps[] = {"round", "butt", "square"};
    static constexpr const char* kJoins[] = {"round", "bevel", "miter"};
    if (line->cap < 3) m_out += kCaps[line->cap];
    m_out += ";stroke-linejoin:";
    if (line->join < 3) m_out += kJoins[line->join];
    m_out += ";stroke-miterlimit:";
    // The limit is 8.8 fixed point; SVG refuses limits below 1.
    AppendInt(m_out, std::max<int32_t>(static_cast<uint16_t>(line->miterLimit) / 256, 1));
    m_out += ';';
    if (!paintId.empty()) {
        m_out += "stroke:url(#";
        m_out += paintId;
        m_out += ") ";
        return;
    }
    m_out += "stroke:#";
    AppendColor(m_out, line->color);
    m_out += ";stroke-opacity:";
    AppendAlpha(m_out, line->color.alpha);
}

size_t SvgWriter::EstimateSize(const kepMovieClip* clip, int depth,
                               std::unordered_map<const kepMovieClip*, size_t>& known) {
    // Bytes per shape group, per path and per edge (an edge may be written for two fills and
    // once more for its line); pictures add their Base64 text; a filtered clip a fixed allowance.
    // What the first frame shows, read from the clips themselves: a rough figure, cheaper than a
    // walk of the characters.
    constexpr size_t kHeader = 400, kPerShape = 160, kPerPath = 110, kPerEdge = 36, kPerImage = 600,
                     kPerFilter = 2048;
    constexpr int kMaxEstimateDepth = 64;
    size_t total = depth == 0 ? kHeader : 0;
    if (clip == nullptr || depth > kMaxEstimateDepth) return total;
    // A clip placed many times is estimated once; its estimate is what it adds at every place.
    if (depth > 0)
        if (const auto it = known.find(clip); it != known.end()) return it->second;
    const auto add = [&total](size_t n) { total = n > SIZE_MAX - total ? SIZE_MAX : total + n; };
    const auto addShape = [&total](const kepShape& shape) {
        total += kPerShape;
        for (const v2::Path* path = shape.firstPath; path; path = path->next) {
            total += kPerPath;
            for (const v2::Edge* e = path->first; e; e = e->next) total += kPerEdge;
        }
    };
    for (const auto& layer : clip->layers) {
        if (!layer || !layer->visible) continue;
        const kepFrameClip* frame = layer->GetFrameClip(0);
        if (frame == nullptr) continue;
        if (const kepShape* shape = frame->GetShape()) addShape(*shape);
        for (const auto& key : frame->keys) {
            const kepObj* object = key ? key->GetObject() : nullptr;
            if (object == nullptr) continue;
            if (!key->filterEntries.empty()) total += kPerFilter;
            if (const auto* image = dynamic_cast<const kepImage*>(object)) {
                total += kPerShape + kPerImage + image->GetImageData().size() / 3 * 4;
            } else if (const auto* text = dynamic_cast<const kepText*>(object)) {
                if (const auto* glyphs = dynamic_cast<const kepMCObj*>(text->effectClip.get()))
                    add(EstimateSize(glyphs->GetMovieClip(), depth + 1, known));
            } else if (const auto* mc = dynamic_cast<const kepMCObj*>(object)) {
                add(EstimateSize(mc->GetMovieClip(), depth + 1, known));
            }
        }
    }
    if (depth > 0) known.emplace(clip, total);
    return total;
}

std::string SvgWriter::WritePaintServer(const kepFillStyle& fill) {
    switch (fill.type) {
        case kepFillLinearGradient:
        case kepFillRadialGradient: {
            if (!fill.gradient) return {};
            const bool radial = fill.type == kepFillRadialGradient;
            std::string id = radial ? "RadialGradID_" : "LinearGradID_";
            AppendInt(id, ++m_paintIds);
            WriteGradient(fill, id, radial);
            return id;
        }
        case kepFillTiledBitmap:
        case kepFillClippedBitmap:
            return WriteBitmapPattern(fill);
        default:
            return {};
    }
}

std::string SvgWriter::WriteBitmapPattern(const kepFillStyle& fill) {
    kepImage* image = fill.image;
    if (!image) return {};
    // JPEG and PNG data go in as stored; anything else (BMP, which common renderers cannot show
    // from a data URI, or an unknown format) is decoded and written as PNG.
    const char* kind = nullptr;
    std::vector<uint8_t> converted;
    const std::vector<uint8_t>* bytes = &image->GetImageData();
    uint32_t w = image->GetWidth(), h = image->GetHeight();
    if (image->GetFormat() == kepImage::kJpeg) {
        kind = "jpeg";
    } else if (image->GetFormat() == kepImage::kPng) {
        kind = "png";
    } else {
        const std::unique_ptr<kepBitmap32> bitmap = image->DecodeBitmap(false);
        if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return {};
        w = static_cast<uint32_t>(bitmap->width);
        h = static_cast<uint32_t>(bitmap->height);
        if (bitmap->pixels.size() != size_t{w} * h || !EncodePngArgb(bitmap->pixels.data(), w, h, converted))
            return {};
        bytes = &converted;
        kind = "png";
    }
    if (w == 0 || h == 0 || bytes->empty()) return {};

    std::string id = "PatternID_";
    AppendInt(id, ++m_paintIds);
    const kepMatrix& m = fill.bitmapMatrix;
    m_out += "<pattern \nid=\"" + id + "\" patternUnits=\"userSpaceOnUse\" overflow=\"visible\" width=\"";
    AppendInt(m_out, w);
    m_out += "\" height=\"";
    AppendInt(m_out, h);
    m_out += "\" viewBox=\"0 0 ";
    AppendInt(m_out, w);
    m_out += ' ';
    AppendInt(m_out, h);
    m_out += "\" patternTransform=\"matrix(";
    const double factors[6] = {m.ScaleX / 20.0, m.RotateSkew0 / 20.0, m.RotateSkew1 / 20.0,
                               m.ScaleY / 20.0, m.TranslateX / 20.0, m.TranslateY / 20.0};
    for (int i = 0; i < 6; ++i) {
        if (i) m_out += ", ";
        SvgAppendNumber(m_out, factors[i]);
    }
    m_out += ")\"\n>\n<image \nwidth=\"";
    AppendInt(m_out, w);
    m_out += "\" height=\"";
    AppendInt(m_out, h);
    m_out += "\"\nxlink:href=\"data:image/";
    m_out += kind;
    m_out += ";base64,";
    m_out += Base64Encode(bytes->data(), bytes->size());
    m_out += "\"\n>\n</image>\n</pattern>\n";
    return id;
}

void SvgWriter::WriteGradient(const kepFillStyle& fill, const std::string& id, bool radial) {
    const kepGradient& g = *fill.gradient;
    m_out += radial ? "<radialGradient\n" : "<linearGradient\n";
    m_out += "id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" gradientTransform=\"";
    m_out += SvgWriteMatrix(fill.gradientMatrix);
    m_out += "\" spreadMethod =\"";
    m_out += g.spreadMode == 1 ? "reflect" : g.spreadMode == 2 ? "repeat" : "pad";
    m_out += "\" ";
    if (radial) {
        m_out += "cx=\"0\" cy=\"0\" r=\"819.2\" fx=\"";
        AppendInt(m_out, static_cast<int64_t>(std::trunc(g.focalPoint * 819.2 / 255.0)));
        m_out += "\" fy=\"0\" >\n";
    } else {
        m_out += "x1=\"-819.2\" y1=\"0\" x2=\"819.2\" y2=\"0\" >\n";
    }
    for (size_t i = 0; i < g.GetCount(); ++i) {
        const kepGradientRecord* stop = g.GetRecord(i);
        if (!stop) continue;
        m_out += "<stop  offset=\"";
        SvgAppendNumber(m_out, stop->ratio / 255.0);
        m_out += radial ? "\"  style=\"stop-color:#" : "\" style=\"stop-color:#";
        AppendColor(m_out, stop->color);
        m_out += ";stop-opacity:";
        AppendAlpha(m_out, stop->color.alpha);
        m_out += "\" />\n";
    }
    m_out += radial ? "</radialGradient>\n" : "</linearGradient>\n";
}

namespace {

double Fixed16(int32_t v) { return v / 65536.0; }

struct FilterText {
    std::string out;
    void Line(std::string_view s) {
        out += s;
        out += '\n';
    }
    void Num(double v) { SvgAppendNumber(out, v); }

    void Silhouette(const std::string& previous) {
        if (previous.empty()) {
            Line("<feComponentTransfer in=\"SourceGraphic\">");
        } else {
            out += "<feComponentTransfer in=\"" + previous + "\">\n";
        }
        Line("\t<feFuncR type=\"linear\" slope=\"0\"/>");
        Line("\t<feFuncG type=\"linear\" slope=\"0\"/>");
        Line("\t<feFuncB type=\"linear\" slope=\"0\"/>");
        Line("</feComponentTransfer>");
    }
    void Blur(int32_t bx, int32_t by) {
        out += "<feGaussianBlur stdDeviation=\"";
        Num(Fixed16(bx) / 5);
        out += ' ';
        Num(Fixed16(by) / 5);
        Line("\" />");
    }
    void Offset(double dx, double dy) {
        out += "<feOffset dx=\"";
        Num(dx);
        out += "\" dy=\"";
        Num(dy);
        Line("\"/>");
    }
    // The opening line is written by the caller. Each channel is set to the colour's value. An
    // effect's colour holds its bytes red, green, blue, alpha from the lowest up.
    void Colouring(uint32_t argb, int16_t strength) {
        const char* names[3] = {"R", "G", "B"};
        const int shifts[3] = {0, 8, 16};
        for (int i = 0; i < 3; ++i) {
            out += "\t<feFunc";
            out += names[i];
            out += " type=\"linear\" intercept=\"";
            Num(((argb >> shifts[i]) & 0xFF) / 255.0);
            Line("\"/>");
        }
        out += "\t<feFuncA type=\"linear\" slope=\"";
        Num(strength / 256.0);
        Line("\"/>");
        Line("</feComponentTransfer>");
    }
    void AlphaStep(const std::string& result, uint32_t argb) {
        out += "<feComponentTransfer result=\"" + result + "\">\n";
        out += "\t<feFuncA type=\"linear\" slope=\"";
        Num((argb >> 24) / 255.0);
        Line("\"/>");
        Line("</feComponentTransfer>");
    }
    // The coloured copy named result: opened with the name when the colour is opaque, else
    // followed by a named alpha step.
    void NamedColouring(const std::string& result, uint32_t argb, int16_t strength) {
        const bool opaque = (argb >> 24) == 0xFF;
        if (opaque) {
            out += "<feComponentTransfer result=\"" + result + "\">\n";
        } else {
            Line("<feComponentTransfer >");
        }
        Colouring(argb, strength);
        if (!opaque) AlphaStep(result, argb);
    }
    void Composite(bool knockOut, const std::string& previous, const std::string& result, const char* ending) {
        const std::string p = previous.empty() ? "SourceGraphic" : previous;
        if (knockOut) {
            out += "<feComposite in=\"shadow\" in2=\"" + p + "\" operator=\"out\" result=\"" + result + ending;
        } else {
            out += "<feComposite in=\"" + p + "\" in2=\"shadow\" operator=\"over\" result=\"" + result + ending;
        }
        out += '\n';
    }
};

// A primitive's result name: the filter counter's next number after a word. References between
// filter primitives are identifiers, which cannot begin with a digit; renderers drop a bare number
// and with it the primitive, which would leave the coloured copy standing in for the object.
std::string NextFilterResult(uint32_t& counter) { return "result" + std::to_string(++counter); }

SvgLostEffect LostEffectOf(const CSWFFilter& filter) {
    switch (filter.type) {
        case 1:
            return SvgLostEffect::kBlur;
        case 4:
            return SvgLostEffect::kGradientGlow;
        case 6:
            return SvgLostEffect::kColourAdjustment;
        case 7:
            return SvgLostEffect::kGradientBevel;
        case 8:
            return SvgLostEffect::kReflection;
        default:
            return SvgLostEffect::kOther;
    }
}

}  // namespace

int32_t SvgWriter::EffectsLeftOut() const {
    int64_t sum = 0;
    for (const int32_t n : m_effectsLeftOut) sum += n;
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

std::string SvgWriter::EffectsLeftOutText(const std::function<std::string(uint32_t id, int32_t count)>& text) const {
    static constexpr uint32_t kKindText[kSvgLostEffectKinds] = {kStrSvgLostBlurs,          kStrSvgLostGradientGlows,
                                                                kStrSvgLostGradientBevels, kStrSvgLostColourAdjustments,
                                                                kStrSvgLostReflections,    kStrSvgLostOtherEffects};
    std::string out;
    for (size_t k = 0; k < kSvgLostEffectKinds; ++k) {
        if (m_effectsLeftOut[k] <= 0) continue;
        if (!out.empty()) out += ", ";
        out += text(kKindText[k], m_effectsLeftOut[k]);
    }
    return out;
}

uint32_t SvgWriter::WriteFilter(const std::vector<std::unique_ptr<kepFilterEntry>>& effects, int64_t width,
                                int64_t height) {
    std::vector<const CSWFFilter*> filters;
    for (const auto& entry : effects)
        if (entry && entry->filter && !entry->hidden) filters.push_back(entry->filter.get());
    return WriteFilterOf(filters, width, height);
}

uint32_t SvgWriter::WriteFilter(const SwfFilterList& filters, int64_t width, int64_t height) {
    std::vector<const CSWFFilter*> list;
    for (const auto& f : filters)
        if (f) list.push_back(f.get());
    return WriteFilterOf(list, width, height);
}

uint32_t SvgWriter::WriteFilterOf(const std::vector<const CSWFFilter*>& filters, int64_t width, int64_t height) {
    FilterText f;
    std::string previous;
    double dx = 0, dy = 0;
    int32_t blurX = 0, blurY = 0;  // the largest blur of the effects written
    bool anyBlur = false;
    const auto takeBlur = [&](int32_t x, int32_t y) {
        blurX = anyBlur ? std::max(blurX, x) : x;
        blurY = anyBlur ? std::max(blurY, y) : y;
        anyBlur = true;
    };
    for (const CSWFFilter* entry : filters) {
        const CSWFFilter& filter = *entry;
        if (const auto* s = dynamic_cast<const CSWFFilterShadow*>(&filter); s && filter.type == 0) {
            const double angle = Fixed16(s->angle), distance = Fixed16(s->distance);
            f.Silhouette(previous);
            f.Blur(s->blurX, s->blurY);
            dx = std::cos(angle) * distance;
            dy = std::sin(angle) * distance;
            f.Offset(dx, dy);
            f.NamedColouring("shadow", s->color, s->strength);
            const std::string n = NextFilterResult(m_filterIds);
            f.Composite(s->flags & 0x40, previous, n, "\"/>");
            previous = n;
            takeBlur(s->blurX, s->blurY);
        } else if (const auto* g = dynamic_cast<const CSWFFilterGlow*>(&filter); g && filter.type == 2) {
            f.Silhouette(previous);
            f.Blur(g->blurX, g->blurY);
            f.NamedColouring("shadow", g->color, g->strength);
            const std::string n = NextFilterResult(m_filterIds);
            f.Composite(g->flags & 0x40, previous, n, "\"/>");
            previous = n;
            takeBlur(g->blurX, g->blurY);
        } else if (const auto* b = dynamic_cast<const CSWFFilterBevel*>(&filter); b && filter.type == 3) {
            const double angle = Fixed16(b->angle), distance = Fixed16(b->distance);
            dx = std::cos(angle) * distance;
            dy = std::sin(angle) * distance;
            f.Silhouette(previous);
            f.Blur(b->blurX, b->blurY);
            f.Offset(-dx, -dy);
            const std::string n1 = NextFilterResult(m_filterIds);
            f.NamedColouring(n1, b->highlightColor, b->strength);
            f.Silhouette(previous);
            f.Blur(b->blurX, b->blurY);
            f.Offset(dx, dy);
            const std::string n2 = NextFilterResult(m_filterIds);
            f.NamedColouring(n2, b->shadowColor, b->strength);
            f.Line("<feComposite result=\"shadow\" in=\"" + n2 + "\" in2=\"" + n1 + "\" operator=\"xor\"></feComposite>");
            const std::string n3 = NextFilterResult(m_filterIds);
            f.Composite(b->flags & 0x40, previous, n3, "\"></feComposite>");
            previous = n3;
            takeBlur(b->blurX, b->blurY);
        } else if (RoleOf(filter) != FilterRole::kNone) {
            ++m_effectsLeftOut[size_t(LostEffectOf(filter))];  // drawn on the canvas, not written here
        }
    }
    if (f.out.empty()) return 0;

    // The region in units of the object's box; an object thinner than a pixel counts as one.
    const double w = width > 0 ? double(width) : 1.0, h = height > 0 ? double(height) : 1.0;
    const double bx = blurX / 65025.0, by = blurY / 65025.0;
    const uint32_t n = ++m_filterIds;
    m_out += "<filter id=\"filter";
    AppendInt(m_out, n);
    m_out += "\" x=\"";
    SvgAppendNumber(m_out, (dx < 0 ? dx / w : -0.01) - bx / 255 - 0.5);
    m_out += "\" y=\"";
    SvgAppendNumber(m_out, (dy < 0 ? dy / h : -0.01) - by / 255 - 0.5);
    m_out += "\" width=\"";
    SvgAppendNumber(m_out, std::fabs(dx) / w + 2 * std::fabs(bx / 255) + 2.2);
    m_out += "\" height=\"";
    SvgAppendNumber(m_out, std::fabs(dy) / h + 2 * std::fabs(by / 255) + 2.2);
    m_out += "\" >\n";
    m_out += f.out;
    m_out += "</filter>\n";
    return n;
}
