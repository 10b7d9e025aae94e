// The file level of the SWF reader: reading the file, the projector probe, inflating the body,
// the header, the quick scan, the id registry and the listing output.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "model/codepage.h"
#include "swf/swfparse.h"

namespace {

// Where projector executables keep the movie.
constexpr uint32_t kProjectorOffsets[] = {0x46000,  0x47000,  0x5C000,  0xC8000,  0xF1000,  0xF5000,
                                          0x182000, 0x2558C8, 0x33C000, 0x409600, 0x424780, 0x4E7BD0};

// Only the last three letters count, without a dot, so "GameEXE" matches. A name of just "exe" is
// too short and does not.
bool EndsWithExe(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 3);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == "exe";
}

// Takes the size by seeking to the end; a stream that can't report a position gives -1 and fails.
// An empty file succeeds with an empty vector, and ParseMemory then rejects it for having fewer
// than 8 bytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    if (size < 0) return false;
    f.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !f.read(reinterpret_cast<char*>(out.data()), size)) return false;
    return true;
}

}  // namespace

// The switches apply by comparing stream pointers, so a stream that is neither listing nor dump is
// written unconditionally.
void CSWFBaseParse::Log(FILE* stream, const char* format, ...) {
    if (stream == nullptr) return;
    if (stream == listing && !listingEnabled) return;
    if (stream == dump && !dumpEnabled) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

// Text past 1023 characters is cut. The line is kept in errors_ before the dump is tried, so it
// survives a null or switched-off dump.
void CSWFBaseParse::Error(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::string text = std::string("ERROR: ") + line;
    errors_.push_back(text);
    // Passed through "%s" because the finished text may hold percent signs, for example from a
    // file name, which must not be read as a format again.
    Log(dump, "%s", text.c_str());
}

void CSWFBaseParse::NoteDamaged(const char* what) {
    ++damagedRecords_;
    Log(dump, "Incorrect %s record, out of the tag end.\n\n", what);
}

// The listing gets the raw units in the order xmin, xmax, ymin, ymax; the dump gets pixels at 20
// units each. A rectangle 0, 8000, 0, 6000 is dumped as (0, 0)[400 x 300]. The widening to double
// comes before the subtraction so extreme bounds can't overflow int32_t.
void CSWFBaseParse::LogRect(const SwfRect& r, const char* indent) {
    Log(listing, "\trc = new FRect(%d, %d, %d, %d);\n", r.xmin, r.xmax, r.ymin, r.ymax);
    Log(dump, "\t%s(%g, %g)[%g x %g]\n", indent, r.xmin / 20.0, r.ymin / 20.0,
        (static_cast<double>(r.xmax) - r.xmin) / 20.0, (static_cast<double>(r.ymax) - r.ymin) / 20.0);
}

// m[0] to m[3] are 16.16 fixed point, where 0x10000 is 1.0, and m[4], m[5] are offsets in
// twentieths of a pixel. The two flags in the listing line tell whether the matrix scales and
// whether its off-diagonal terms are set.
void CSWFBaseParse::LogMatrix(const SwfMatrix& m, const char* indent) {
    const bool scale = !(m.m[0] == 0x10000 && m.m[3] == 0x10000);
    Log(listing, "\tmx = new FMatrix(%s, %d, %d, %s, %d, %d, %d, %d);\n", scale ? "true" : "false", m.m[0], m.m[3],
        (m.m[1] != 0 || m.m[2] != 0) ? "true" : "false", m.m[1], m.m[2], m.m[4], m.m[5]);
    Log(dump, "%s\t[%5.3f   %5.3f]\n", indent, m.m[0] / 65536.0, m.m[1] / 65536.0);
    Log(dump, "%s\t[%5.3f   %5.3f]\n", indent, m.m[2] / 65536.0, m.m[3] / 65536.0);
    Log(dump, "%s\t[%5.3f   %5.3f]\n", indent, m.m[4] / 20.0, m.m[5] / 20.0);
}

// Even entries of c are multipliers with 0x100 meaning 1.0, odd entries are the added amounts, in
// the order alpha, red, green, blue. The listing call wants alpha last in each group, hence the
// shuffled indexes.
void CSWFBaseParse::LogCxform(const SwfCxform& c, const char* indent) {
    const bool add = c.c[1] != 0 || c.c[3] != 0 || c.c[5] != 0 || c.c[7] != 0;
    const bool mul = c.c[0] != 0x100 || c.c[2] != 0x100 || c.c[4] != 0x100 || c.c[6] != 0x100;
    // Going through uint16_t keeps the 16-bit pattern: -1 prints as 65535, not as 4294967295.
    auto u = [](int16_t v) { return static_cast<unsigned>(static_cast<uint16_t>(v)); };
    Log(listing, "\tcx = new FCXFormWAlpha(%s, %s, %u, %u, %u, %u, %u, %u, %u, %u);\n", add ? "true" : "false",
        mul ? "true" : "false", u(c.c[2]), u(c.c[4]), u(c.c[6]), u(c.c[0]), u(c.c[3]), u(c.c[5]), u(c.c[7]),
        u(c.c[1]));
    Log(dump, "%sCXFORM:\n", indent);
    Log(dump, "%sAlpha:  mul:%04u  add:%04u\n", indent, u(c.c[0]), u(c.c[1]));
    Log(dump, "%sRed:    mul:%04u  add:%04u\n", indent, u(c.c[2]), u(c.c[3]));
    Log(dump, "%sGreen:  mul:%04u  add:%04u\n", indent, u(c.c[4]), u(c.c[5]));
    Log(dump, "%sBlue:   mul:%04u  add:%04u\n", indent, u(c.c[6]), u(c.c[7]));
}

void CSWFBaseParse::LogColor(uint32_t argb, bool withAlpha) {
    const unsigned a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (withAlpha) {
        Log(listing, "\tcl = new FColor(0x%x, 0x%x, 0x%x, 0x%x);\n", r, g, b, a);
    } else {
        Log(listing, "\tcl = new FColor(0x%x, 0x%x, 0x%x);\n", r, g, b);
    }
}

// Ids stay in the order they were added. Without refuseDuplicate the same id can be stored more
// than once; with it, each call searches the whole list.
bool CSWFBaseParse::AddUsedId(uint16_t id, bool refuseDuplicate) {
    if (refuseDuplicate && std::find(usedIds.begin(), usedIds.end(), id) != usedIds.end()) return false;
    usedIds.push_back(id);
    return true;
}

// Marks the used ids in a table of all 65536 values and takes the lowest unmarked one: with 1, 2
// and 4 used the answer is 3. The search starts at 1 because 0 is the answer for "none free".
uint16_t CSWFBaseParse::FirstFreeId() const {
    std::vector<bool> used(0x10000, false);
    for (uint16_t id : usedIds) used[id] = true;
    for (uint32_t id = 1; id <= 0xFFFF; ++id) {
        if (!used[id]) return static_cast<uint16_t>(id);
    }
    return 0;
}

uint16_t CSWFBaseParse::MaxUsedId() const {
    uint16_t m = 0;
    for (uint16_t id : usedIds) m = std::max(m, id);
    return m;
}

// The base class accepts any movie without reading its tags; the tag tree comes from an override.
bool CSWFBaseParse::ParseTags(bool, uint32_t, size_t) { return true; }

bool CSWFBaseParse::ParseFile(const std::string& path, bool headerOnly) {
    // A name set beforehand is kept, and it, not path, decides the projector probe and appears in
    // ParseMemory's messages.
    if (fileName.empty()) fileName = path;
    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, file)) {
        buffer_.clear();
        errors_.clear();
        status_ = SwfParseStatus::kCannotOpen;
        Error("Can't open file %s\n", path.c_str());
        return false;
    }
    size_t start = 0;
    if (EndsWithExe(fileName)) {
        bool found = false;
        for (uint32_t off : kProjectorOffsets) {
            // The bounds test must come before the compares, as the file may end ahead of an
            // offset. The first match in table order wins.
            if (off + 3 <= file.size() && (std::memcmp(&file[off], "FWS", 3) == 0 || std::memcmp(&file[off], "CWS", 3) == 0)) {
                start = off;
                found = true;
                break;
            }
        }
        // Without a match the header is read from just behind the last probe.
        if (!found) start = kProjectorOffsets[11] + 3;
    }
    // Without this clamp a file shorter than the chosen offset would give an iterator past its
    // end. Clamped, the movie is empty and ParseMemory reports kNoHeader.
    if (start > file.size()) start = file.size();
    std::vector<uint8_t> movie(file.begin() + static_cast<ptrdiff_t>(start), file.end());
    // The whole file image is dropped before parsing, so that it isn't held in memory beside the
    // movie copy and buffer_.
    file.clear();
    file.shrink_to_fit();
    buffer_.clear();
    return ParseMemory(movie.data(), movie.size(), headerOnly);
}

bool CSWFBaseParse::ParseAndRelease(const std::string& path) {
    const bool ok = ParseFile(path, false);
    buffer_.clear();
    buffer_.shrink_to_fit();
    // The cursor was set up over the freed buffer, so it is replaced too. status() and errors()
    // still describe the parse, but both version fields read 0 from here on.
    in_ = SwfCursor();
    headerVersion = 0;
    headerVersion32 = 0;
    return ok;
}

// Everything from an earlier parse is cleared first, so data must not point into this reader's own
// buffer_. Then come the signature, the length, LoadImage, the frame header and the tags, and each
// step relies on the checks before it.
bool CSWFBaseParse::ParseMemory(const uint8_t* data, size_t size, bool headerOnly) {
    errors_.clear();
    damagedRecords_ = 0;
    buffer_.clear();
    usedIds.clear();
    ResetModel();
    status_ = SwfParseStatus::kNotRun;
    const std::string& shown = fileName;
    if (size < 8) {
        status_ = SwfParseStatus::kNoHeader;
        Error("Can't read the header of file %s\n", shown.c_str());
        return false;
    }
    Log(dump, "----- Reading the file header -----\n");
    if (std::memcmp(data, "ZWS", 3) == 0) {
        status_ = SwfParseStatus::kLzmaUnsupported;
        Error("LZMA-compressed movies are not supported (%s)\n", shown.c_str());
        return false;
    }
    if (std::memcmp(data, "FWS", 3) == 0) {
        compressed = false;
    } else if (std::memcmp(data, "CWS", 3) == 0) {
        compressed = true;
    } else {
        status_ = SwfParseStatus::kNotSwf;
        Error("Illegal Header - not a Shockwave Flash File\n");
        return false;
    }
    Log(dump, "%s\n", compressed ? "CWS" : "FWS");
    headerVersion = data[3];
    headerVersion32 = data[3];
    Log(dump, "File version \t%u\n", unsigned{headerVersion});
    // Little-endian: bytes 00 10 00 00 give 4096. The top byte is widened to unsigned before the
    // shift so that it can't run into the sign bit of an int.
    fileLength = data[4] | data[5] << 8 | data[6] << 16 | uint32_t{data[7]} << 24;
    Log(dump, "File size \t%u\n", fileLength);
    // LoadImage subtracts 8 from this length, so this check also keeps that subtraction from
    // wrapping.
    if (fileLength < 21) {
        status_ = SwfParseStatus::kTooShort;
        Error("file size is too short\n");
        return false;
    }
    if (!LoadImage(data, size, 0)) return false;

    try {
        in_ = SwfCursor(buffer_.data(), buffer_.size());
        // buffer_ keeps the 8 header bytes in front of the inflated body, so positions are those
        // of an uncompressed file.
        in_.Seek(8);
        frameRect = in_.Rect();
        // Partial pixels round up: a width of 11001 units gives 551 pixels.
        frameWidth = static_cast<int32_t>(std::ceil((static_cast<double>(frameRect.xmax) - frameRect.xmin) / 20.0));
        frameHeight = static_cast<int32_t>(std::ceil((static_cast<double>(frameRect.ymax) - frameRect.ymin) / 20.0));
        // The rate is 8.8 fixed point: 0x0C00 is 3072, and 3072 / 256 gives 12 frames per second.
        frameRate = in_.U16() / 256.0f;
        frameCount = in_.U16();
    } catch (const SwfOverrun&) {
        status_ = SwfParseStatus::kDamaged;
        Error("the movie header is truncated\n");
        buffer_.clear();
        return false;
    }
    firstTag_ = in_.Pos();
    if (headerOnly) {
        status_ = SwfParseStatus::kOk;
        return ScanHeaderTags();
    }
    // The range is 5 percent above the buffer size, so a buffer of 1000000 bytes announces
    // 1050000. The division comes first, which makes the range 0 for less than 100 bytes.
    if (progress != nullptr) progress(0, static_cast<uint32_t>(std::min<uint64_t>(buffer_.size() / 100 * 105, 0xFFFFFFFFu)));
    bool ok = false;
    try {
        ok = ParseTags(false, 0, 0);
    } catch (const DamagedDataError& e) {
        Error("%s\n", e.detail().c_str());
        ok = false;
    }
    if (!ok) {
        // kNotRun here means that ParseTags gave no reason of its own; a status it did set is
        // kept.
        if (status_ == SwfParseStatus::kNotRun) status_ = SwfParseStatus::kDamaged;
        ResetModel();
        return false;
    }
    FinishParse();
    status_ = SwfParseStatus::kOk;
    return true;
}

// Fills buffer_ with the 8 header bytes and the plain body. At least 8 bytes must remain after
// start, or size - 8 wraps; ParseMemory checks this for its own call.
bool CSWFBaseParse::LoadImage(const uint8_t* data, size_t size, size_t start) {
    data += start;
    size -= start;
    // The body as the header declares it, but never more than the file (or the inflated stream)
    // holds and never more than the reader's ceiling.
    const uint64_t declaredBody = uint64_t{fileLength} - 8;
    if (!compressed) {
        // The smallest bound wins: a header declaring 1000 bytes on a 900-byte file gives a body
        // of 892.
        const uint64_t body = std::min<uint64_t>({declaredBody, size - 8, kMaxSwfImageSize});
        buffer_.assign(data, data + 8 + body);
        return true;
    }
    const uint64_t cap = std::min<uint64_t>(declaredBody, kMaxSwfImageSize);
    buffer_.assign(data, data + 8);
    // The buffer now holds an uncompressed image, so its signature becomes "FWS"; the compressed
    // member still tells how the file came.
    buffer_[0] = 'F';
    // Zeroed fields make zlib use its default allocators and start without input, as inflateInit
    // requires.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        status_ = SwfParseStatus::kDamaged;
        Error("Zlib cmap error : %s\n", "cannot start inflating");
        buffer_.clear();
        return false;
    }
    const uint8_t* src = data + 8;
    size_t srcLeft = size - 8;
    // Deflate cannot expand beyond about 1032:1; start from what the input can hold.
    size_t capacity = static_cast<size_t>(std::min<uint64_t>(cap, std::max<uint64_t>(uint64_t{srcLeft} * 4, 1u << 16)));
    buffer_.resize(8 + capacity);
    size_t produced = 0;
    int rc = Z_OK;
    while (true) {
        // zlib counts in uInt, so large buffers are fed in pieces of at most 1 GiB. The pointers
        // are set anew each round, since the resize below may move buffer_.
        const uInt inChunk = static_cast<uInt>(std::min<size_t>(srcLeft, 1u << 30));
        const uInt outChunk = static_cast<uInt>(std::min<size_t>(capacity - produced, 1u << 30));
        zs.next_in = const_cast<Bytef*>(src);
        zs.avail_in = inChunk;
        zs.next_out = buffer_.data() + 8 + produced;
        zs.avail_out = outChunk;
        rc = inflate(&zs, Z_SYNC_FLUSH);
        const size_t usedIn = inChunk - zs.avail_in;
        src += usedIn;
        srcLeft -= usedIn;
        produced += outChunk - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR only says that no progress was possible with the given input and room. The
        // tests below tell a full output buffer, which can grow, from input that has run out.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            const char* msg = zs.msg != nullptr ? zs.msg : "damaged data";
            inflateEnd(&zs);
            status_ = SwfParseStatus::kDamaged;
            Error("Zlib cmap error : %s\n", msg);
            buffer_.clear();
            return false;
        }
        if (produced == capacity) {
            if (capacity >= cap) break;  // the declared length (or the ceiling) is reached
            capacity = static_cast<size_t>(std::min<uint64_t>(cap, uint64_t{capacity} * 2));
            buffer_.resize(8 + capacity);
            continue;
        }
        if (srcLeft == 0 || (rc == Z_BUF_ERROR && usedIn == 0)) break;  // the stream is cut off: keep what came
    }
    inflateEnd(&zs);
    // A body shorter than declared is accepted, so later code must take its bounds from
    // buffer_.size(), not from fileLength.
    buffer_.resize(8 + produced);
    buffer_.shrink_to_fit();
    return true;
}

// On return the cursor's limit is still the caller's limit, or unchanged if there was no room for
// a header. A caller that reads the body must narrow it to tagEnd_.
SwfTag CSWFBaseParse::ReadTagHeader(size_t limit) {
    headerStart_ = in_.Pos();
    tagStart_ = headerStart_;
    tagEnd_ = limit;
    // The first comparison guards the subtraction in the second, which would wrap if the cursor
    // were already past limit.
    if (limit < headerStart_ || limit - headerStart_ < 2) return SwfTag::End;
    in_.SetLimit(limit);
    const uint16_t v = in_.U16();
    // The upper 10 bits are the code and the lower 6 the length: 0x0243 is code 9 with 3 bytes. A
    // length of 0x3F means that the real one follows in 32 bits.
    uint16_t code = v >> 6;
    uint64_t length = v & 0x3F;
    if (length == 0x3F) {
        if (in_.Remaining() < 4) return SwfTag::End;
        length = in_.U32();
    }
    tagStart_ = in_.Pos();
    // Added in 64 bits so that a length near 0xFFFFFFFF can't wrap where size_t has 32 bits and
    // slip past the limit test.
    const uint64_t end = uint64_t{tagStart_} + length;
    if (end > limit) {
        tagEnd_ = limit;
        return SwfTag::End;
    }
    tagEnd_ = static_cast<size_t>(end);
    // The movie version a tag asks for, by the range its code falls in.
    if (code <= TagCodeNumber(SwfTag::DefineFont4)) {
        // Later tests override earlier ones, so their order matters: SymbolClass first gets 8 for
        // being above 67, then 9. requiredVersion only ever rises here.
        uint8_t need = 0;
        if (code > TagCodeNumber(SwfTag::ExportAssets)) need = 6;
        if (code > 67) need = 8;
        if (code > TagCodeNumber(SwfTag::DefineSceneAndFrameLabelData) || code == TagCodeNumber(SwfTag::SymbolClass) ||
            code == TagCodeNumber(SwfTag::DoABC2)) {
            need = 9;
        }
        if (code > TagCodeNumber(SwfTag::StartSound2)) need = 10;
        requiredVersion = std::max(requiredVersion, need);
    }
    return ToSwfTag(code);
}

// Walks the top-level tags for the background color without building a model; ReadTagHeader raises
// requiredVersion on the way. If there are several background tags, the last one wins.
bool CSWFBaseParse::ScanHeaderTags() {
    if (buffer_.empty()) return true;
    in_ = SwfCursor(buffer_.data(), buffer_.size());
    in_.Seek(firstTag_);
    try {
        while (true) {
            const SwfTag code = ReadTagHeader(buffer_.size());
            if (code == SwfTag::End) break;
            in_.SetLimit(tagEnd_);
            if (code == SwfTag::SetBackgroundColor && tagEnd_ - tagStart_ >= 3) {
                // Separate initializers are evaluated left to right. Calls joined in one
                // expression with | would have no fixed order, and the channels could be swapped.
                const uint32_t r = in_.U8(), g = in_.U8(), b = in_.U8();
                background = r << 16 | g << 8 | b;
            }
            in_.SetLimit(buffer_.size());
            // Moves by the tag's bounds, not by what was read, so unread bodies and spare bytes
            // are skipped.
            in_.Seek(tagEnd_);
        }
    } catch (const SwfOverrun&) {
    }
    // An overrun merely ends the scan; the header values read so far stand, and the result is true
    // in every case.
    return true;
}
