#pragma once
// Box blurs made as running sums, row by row, for the bitmap filters (render/filters.h).
//
// A chain of passes is one sweep down the picture: each pass keeps, per input column, the sum of
// the rows in its window (added as a row enters the window, taken off as it leaves), and makes an
// output row from those sums with one running sum along the row; its output rows feed the next
// pass as they are made. Per pixel a pass costs a few additions and one division, whatever the
// window's size, and reads its input and writes its output once: what lies between the passes is
// the rows each pass's window spans (at most its input), never a whole picture.
//
// Thread safety: an object belongs to one thread; objects on different pictures run in parallel.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The 256-bit lanes are taken where the compiler can make them and the processor has them.
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define PL_BOX_WIDE 1
#else
#define PL_BOX_WIDE 0
#endif

// One pass of a box blur: the inW x inH picture it reads, placed with its corner at (ox, oy) of
// the outW x outH picture it makes (0 around it), and its window of bx x by pixels (1 ... 255
// each). Output pixel (x, y) takes the input pixels of columns x - ox - bx / 2 ... + bx - 1 and
// rows y - oy - (by - 1 - by / 2) ... + by - 1 (those outside the input count as 0): an odd
// window is centred, an even one reaches one further left and one further down (rows top-down).
struct BoxStep {
    int32_t inW = 0, inH = 0, outW = 0, outH = 0, ox = 0, oy = 0, bx = 1, by = 1;
};

// The pixels a chain blurs, and what an output pixel is made of.
enum class BoxPixels : uint8_t {
    // Four bytes, blue, green, red, alpha (straight colour): a colour channel's sum over the
    // window divided by the number of its pixels whose alpha is not 0 (by 1 when there is none),
    // the alpha's sum by the window's area; both truncated and capped at 255.
    kColour,
    // One byte: the sum over the window divided by its area, truncated.
    kPlane,
    // Two bytes a pixel, each as kPlane.
    kPlanePair,
};

// A window's sum n (below 2^24) over a divisor d (1 ... 65,025), truncated and capped at 255: the
// blurs' one division. Their four-lane divisions compute the same float quotient in each lane.
inline uint8_t BoxQuotient(uint32_t n, uint32_t d) {
    const float q = float(n) / float(d);
    return q >= 255 ? uint8_t(255) : uint8_t(q);
}

// Bytes a pixel of the kind.
int32_t BoxPixelBytes(BoxPixels kind);

// A chain of box passes over a picture, its output made a row at a time. The memory it holds is
// kept from one chain to the next.
class BoxBlurRows {
public:
    // Fills `out` with input row `row` of the first pass (inW pixels), rows asked in order.
    using RowSource = std::function<void(int32_t row, uint8_t* out)>;

    // wide: use the processor's 256-bit lanes where it has them (the same results); tests turn it
    // off to check the other path.
    // widest: also the 512-bit lanes, for the colour rows, where it has them.
    explicit BoxBlurRows(bool wide = true, bool widest = true);
    ~BoxBlurRows();
    // Whether this processor has the 256-bit lanes.
    static bool WideLanesHere();
    // Whether it has the 512-bit lanes.
    static bool WidestLanesHere();
    BoxBlurRows(const BoxBlurRows&) = delete;
    BoxBlurRows& operator=(const BoxBlurRows&) = delete;

    // The passes in order (each one's input the last one's output: inW and inH the last one's
    // outW and outH), over input rows kept in memory: row r at src + r x stride, which stay as
    // they are until the last output row is made.
    void Start(BoxPixels kind, const std::vector<BoxStep>& steps, const uint8_t* src, size_t stride);
    // The same over rows the source makes.
    void Start(BoxPixels kind, const std::vector<BoxStep>& steps, RowSource source);

    // The next row of the last pass's output (outW pixels, rows 0, 1, ... in order) into out.
    void NextRow(uint8_t* out);

    struct Stage;  // render/boxblur.cpp

private:
    void Produce(size_t k, int32_t y, uint8_t* out);
    void AddRows(uint16_t* sums, uint32_t* counts, size_t n, int32_t w, const uint8_t* add, const uint8_t* drop) const;
    const uint8_t* Input(size_t k, int32_t row, bool fetch);

    bool wide_ = false;
    bool widest_ = false;
    BoxPixels kind_ = BoxPixels::kColour;
    std::vector<Stage> stages_;
    size_t used_ = 0;  // stages_ in use
    const uint8_t* src_ = nullptr;
    size_t stride_ = 0;
    RowSource source_;
    std::vector<uint32_t> sums_;  // a plane row's running sums, before they are divided
};

// The chain of a blur of `passes` passes of a bx x by window (each 0 ... 255; 0 counts as 1) over
// a w x h picture, each pass growing it by bx / 2 columns and by / 2 rows on each side.
std::vector<BoxStep> GrowingBoxSteps(int32_t w, int32_t h, int32_t bx, int32_t by, int32_t passes);
