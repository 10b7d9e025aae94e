#include "codec/zinflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

bool InflateZlib(const uint8_t* data, size_t size, uint8_t* out, size_t outSize, size_t& produced) {
    produced = 0;
    if (data == nullptr || size == 0) return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(data);
    zs.next_out = out;
    size_t inLeft = size;
    size_t outLeft = outSize;
    int rc = Z_OK;
    while (true) {
        // zlib counts in uInt: feed and drain in pieces that fit.
        const uInt inChunk = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
        const uInt outChunk = static_cast<uInt>(std::min<size_t>(outLeft, UINT_MAX));
        zs.avail_in = inChunk;
        zs.avail_out = outChunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        inLeft -= inChunk - zs.avail_in;
        outLeft -= outChunk - zs.avail_out;
        if (rc == Z_STREAM_END || outLeft == 0) break;
        if (rc != Z_OK) break;  // damaged (Z_DATA_ERROR) or no progress (Z_BUF_ERROR: input cut off)
        if (inLeft == 0 && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_BUF_ERROR;  // input exhausted before the stream ended
            break;
        }
    }
    produced = outSize - outLeft;
    inflateEnd(&zs);
    return rc == Z_STREAM_END || outLeft == 0;
}

bool CompressZlib(const uint8_t* data, size_t size, std::vector<uint8_t>& out, int level) {
    out.clear();
    if (size > uLong(-1) || (data == nullptr && size != 0)) return false;
    static const uint8_t kNothing = 0;
    const uLong bound = compressBound(static_cast<uLong>(size));
    out.resize(bound);
    uLongf produced = bound;
    const int rc = compress2(out.data(), &produced, size != 0 ? data : &kNothing, static_cast<uLong>(size),
                             level);
    if (rc != Z_OK || produced > bound) {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}
