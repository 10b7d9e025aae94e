// Parsing every shape tag of the shared SWF corpus into shapes, in MB of tag bytes per second,
// beside zlib inflating a deflated copy of the same bytes (a cost every compressed SWF pays
// anyway); and the shape object's merge of two 1,000-edge shapes beside the planar merge of the
// same edges.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "geometry/planarshape.h"
#include "geometry/shape.h"
#include "geometry/shapeparser.h"
#include "swf/tagcodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every DefineShape 1 to 4 tag (header and body) of the corpus.
const std::vector<Bytes>& ShapeTags() {
    // Gathered once, on the first call. Without a corpus directory the list stays empty, which
    // both benchmarks report as an error instead of timing nothing.
    static const std::vector<Bytes> tags = [] {
        std::vector<Bytes> out;
        const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
        if (!std::filesystem::is_directory(dir)) return out;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".swf") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Eight header bytes plus the first byte of the frame rectangle, which is read below
            // to find the first tag.
            if (f.size() < 9) continue;
            if (f[0] == 'C') {
                // The header's little-endian length counts the whole unpacked file, its own 8
                // bytes included. The top byte is widened first, so shifting it by 24 cannot
                // overflow an int.
                const uint32_t total = f[4] | f[5] << 8 | f[6] << 16 | uint32_t{f[7]} << 24;
                if (total < 9 || total > (64u << 20)) continue;
                Bytes swf(total);
                // Only what follows the first 8 bytes is compressed, so the header is copied as it
                // stands and the rest inflated behind it. uncompress sets len to the bytes
                // written, and the resize drops the unused tail.
                std::copy(f.begin(), f.begin() + 8, swf.begin());
                uLongf len = total - 8;
                uncompress(swf.data() + 8, &len, f.data() + 8, f.size() - 8);
                swf.resize(8 + len);
                f = std::move(swf);
            } else if (f[0] != 'F') {
                continue;
            }
            // The rectangle takes 5 bits plus four fields of the width held in those 5 bits,
            // rounded up to whole bytes; frame rate and frame count take 4 more bytes. With f[8] =
            // 0x78 the width is 15, the rectangle (5 + 60 + 7) / 8 = 9 bytes, and the first tag
            // starts at 8 + 9 + 4 = 21.
            size_t pos = 8 + (5 + 4 * (f[8] >> 3) + 7) / 8 + 4;
            while (pos + 2 <= f.size()) {
                const size_t start = pos;
                const uint16_t head = static_cast<uint16_t>(f[pos] | f[pos + 1] << 8);
                pos += 2;
                // The low 6 bits are the length and the upper 10 the tag code. A length of 0x3F
                // means that the real one follows in 4 bytes: 0x00BF is tag 2 with a long length.
                size_t len = head & 0x3F;
                if (len == 0x3F) {
                    if (pos + 4 > f.size()) break;
                    len = f[pos] | f[pos + 1] << 8 | f[pos + 2] << 16 | size_t{f[pos + 3]} << 24;
                    pos += 4;
                }
                // pos never exceeds f.size() here, so the subtraction cannot wrap, whereas pos +
                // len might for a huge length.
                if (len > f.size() - pos) break;
                pos += len;
                const SwfTag code = ToSwfTag(head >> 6);
                if (code == SwfTag::DefineShape || code == SwfTag::DefineShape2 || code == SwfTag::DefineShape3 ||
                    code == SwfTag::DefineShape4) {
                    // Copies from start, not from the body, because the parser is handed the tag
                    // with its header.
                    out.emplace_back(f.begin() + static_cast<long>(start), f.begin() + static_cast<long>(pos));
                }
                if (code == SwfTag::End) break;
            }
        }
        return out;
    }();
    return tags;
}

void BM_ParseShapeTags(benchmark::State& state) {
    const auto& tags = ShapeTags();
    if (tags.empty()) {
        state.SkipWithError("no SWF corpus");
        return;
    }
    size_t bytes = 0;
    for (const Bytes& t : tags) bytes += t.size();
    for (auto _ : state) {
        // One parser serves all tags of a pass and is made anew for the next, so its setup is
        // timed too.
        kepShapeParser parser;
        for (const Bytes& t : tags) {
            std::vector<std::unique_ptr<kepShape>> shapes;
            parser.ParseShapeTag(t.data(), static_cast<uint32_t>(t.size()), shapes);
            benchmark::DoNotOptimize(shapes.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ParseShapeTags);

void BM_InflateSameBytes(benchmark::State& state) {
    const auto& tags = ShapeTags();
    if (tags.empty()) {
        state.SkipWithError("no SWF corpus");
        return;
    }
    Bytes raw;
    for (const Bytes& t : tags) raw.insert(raw.end(), t.begin(), t.end());
    // compressBound gives the worst case, so the output always fits; compress2 then replaces
    // packedSize with the real size.
    uLongf packedSize = compressBound(raw.size());
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION);
    packed.resize(packedSize);
    Bytes out(raw.size());
    for (auto _ : state) {
        // Set again on each pass, because uncompress takes the room available in len and
        // overwrites it with the bytes produced.
        uLongf len = out.size();
        uncompress(out.data(), &len, packed.data(), packed.size());
        benchmark::DoNotOptimize(out.data());
    }
    // raw holds the same tags as BM_ParseShapeTags counts, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
}
BENCHMARK(BM_InflateSameBytes);

// Wobbly closed outlines of n straight edges that cross each other many times.
std::vector<POINT> Outline(int n, double cx, double cy, double r, uint32_t seed) {
    // A fixed seed repeats the same outline in every run, which keeps timings comparable.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> wobble(0.97, 1.03);
    std::vector<POINT> pts;
    for (int i = 0; i < n; ++i) {
        // Points go round the centre in equal angles, each radius off by up to 3 percent: for r =
        // 1e6, between 970,000 and 1,030,000. The first point is not repeated at the end.
        const double a = 2 * M_PI * i / n, rr = r * wobble(rng);
        pts.push_back(POINT{int32_t(std::lround(cx + rr * std::cos(a))), int32_t(std::lround(cy + rr * std::sin(a)))});
    }
    return pts;
}

void FillPolygon(kepShape& s, const std::vector<POINT>& pts, uint8_t red) {
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(red, 0, 0, 255);
    s.MakePolygon(pts.data(), static_cast<int32_t>(pts.size()), std::move(fill), nullptr);
}

constexpr int kEdges = 1000;

void BM_ShapeMerge(benchmark::State& state) {
    // The centres lie about 224,000 apart, well under the radius of 1e6, so the outlines overlap
    // and cross. Different seeds give them different wobbles.
    const auto a = Outline(kEdges, 0, 0, 1e6, 1), b = Outline(kEdges, 2e5, 1e5, 1e6, 2);
    kepShape other;
    FillPolygon(other, b, 2);
    for (auto _ : state) {
        // Merge changes the shape it is called on, so each pass needs a fresh one; building and
        // freeing it stay outside the timing.
        state.PauseTiming();
        auto s = std::make_unique<kepShape>();
        FillPolygon(*s, a, 1);
        state.ResumeTiming();
        s->Merge(other);
        benchmark::DoNotOptimize(s->firstPath);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShapeMerge)->Unit(benchmark::kMillisecond);

void BM_PlanarMerge(benchmark::State& state) {
    const auto a = Outline(kEdges, 0, 0, 1e6, 1), b = Outline(kEdges, 2e5, 1e5, 1e6, 2);
    kepShape other;
    FillPolygon(other, b, 2);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<kepShape>();
        FillPolygon(*s, a, 1);
        state.ResumeTiming();
        // The qualified name calls the base class's Merge on the same kind of object, where
        // BM_ShapeMerge calls the one kepShape itself resolves to. Inputs and setup must stay the
        // same in both for the times to compare.
        s->v2::Shape::Merge(other);
        benchmark::DoNotOptimize(s->firstPath);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlanarMerge)->Unit(benchmark::kMillisecond);

}  // namespace
