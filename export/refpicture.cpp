/*
 * Reads, writes and lists reference files and computes where and how large the logo sits on the
 * pictured object. Listing runs from the folder through ReadReferencePicture to ParseOrThrow,
 * which checks the header, inflates the stream and hands the result to a decoder chosen by
 * signature. Failures inside the parser are exceptions, and ParseReferencePicture turns them into
 * null, so one bad file does not stop the list. A scale of 0 means none is chosen; parsing takes
 * scales from the property map and StoreReferenceScales puts them back.
 */
#include "export/refpicture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "app/base/fileutils.h"
#include "codec/dib.h"
#include "codec/gif_glue.h"
#include "codec/jpeg_glue.h"
#include "codec/zinflate.h"
#include "platform/errors.h"

namespace {

// Must stay upper case, because MagicMatches raises only the file's letters. EncodeReferenceFile
// holds its own copy of the text, so the two have to change together.
constexpr char kReferenceMagic[] = "PDZ-REF-FILE";  // 12 letters, then a zero byte in the file

// Assembling single bytes works for any host byte order and any alignment; the header's numbers
// start at the odd offset 13.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The result may be infinite or not a number, so the caller has to test it.
float ReadF32(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Reads 13 bytes, so the caller must have checked the size first. Only ASCII letters are raised,
// independent of the locale.
bool MagicMatches(const uint8_t* p) {
    if (p[12] != 0) return false;
    for (size_t i = 0; i < 12; ++i) {
        uint8_t c = p[i];
        if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
        if (c != uint8_t(kReferenceMagic[i])) return false;
    }
    return true;
}

bool DecodeJpegPicture(const uint8_t* data, size_t size, DecodedImage32& out) {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    // The product is formed in 64 bits, so large dimensions cannot wrap to a small number and pass
    // the test.
    if (!DecodeJpegFromMemory(data, size, rgb, w, h) || rgb.size() < uint64_t{w} * h * 3) return false;
    out.width = w, out.height = h;
    out.pixels.resize(size_t{w} * h);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* s = &rgb[i * 3];
        // JPEG has no alpha, so each pixel becomes opaque: the bytes 10, 20, 30 give 0xFF0A141E.
        out.pixels[i] = 0xFF000000u | (uint32_t{s[0]} << 16) | (uint32_t{s[1]} << 8) | s[2];
    }
    return true;
}

bool DecodeBmpPicture(const uint8_t* data, size_t size, DecodedImage32& out) {
    DibPixels dib;
    if (!DecodeDibPixels(data, size, false, dib)) return false;
    const uint32_t w = dib.width, h = dib.height;
    if (dib.pixels.size() < uint64_t{dib.stride} * h) return false;
    out.width = w, out.height = h;
    out.pixels.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
        // Source rows lie stride bytes apart and output rows w words apart, so both row starts are
        // computed separately.
        const uint8_t* s = &dib.pixels[size_t{y} * dib.stride];
        uint32_t* d = &out.pixels[size_t{y} * w];
        for (uint32_t x = 0; x < w; ++x) {
            if (dib.depth == 8) {
                // All 256 entries are there: an index past the colour table gives opaque black.
                const uint8_t* e = &dib.palette[4 * size_t{s[x]}];
                d[x] = (uint32_t{e[3]} << 24) | (uint32_t{e[0]} << 16) | (uint32_t{e[1]} << 8) | e[2];
            } else {
                // Any depth other than 8 is read as four bytes per pixel in the order alpha, red,
                // green, blue, unlike the palette entries, which hold alpha last.
                const uint8_t* p = s + 4 * size_t{x};
                d[x] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            }
        }
    }
    return true;
}

// The picture file by its signature: PNG, JPEG, BMP or GIF.
bool DecodeReferenceImage(const uint8_t* data, size_t size, DecodedImage32& out) {
    // Clearing first means that data with an unknown signature leaves no earlier picture behind.
    // Each size test stands before its comparison so that short data is not read past its end.
    out = DecodedImage32{};
    bool ok = false;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        ok = DecodePngFromMemory(data, size, out);
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        ok = DecodeJpegPicture(data, size, out);
    } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
        ok = DecodeBmpPicture(data, size, out);
    } else if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0) {
        ok = DecodeGifFromMemory(data, size, out);
    }
    // The same check for every decoder: users of the picture may rely on exactly width * height
    // words.
    ok = ok && out.width > 0 && out.height > 0 && out.pixels.size() == size_t{out.width} * out.height;
    if (!ok) out = DecodedImage32{};
    return ok;
}

std::unique_ptr<ReferencePicture> ParseOrThrow(const uint8_t* data, size_t size, const std::string& name,
                                               const std::map<std::string, double>* properties) {
    if (data == nullptr || size < kReferenceHeaderSize) throw DamagedDataError("shorter than the header");
    if (!MagicMatches(data)) throw DamagedDataError("not a reference file");
    auto ref = std::make_unique<ReferencePicture>();
    ref->name = name;
    ref->objectWidth = ReadU32(data + 13);
    ref->objectHeight = ReadU32(data + 17);
    // The magic fills bytes 0 to 12, the object size 13 to 20, the placement 21 to 32 and the two
    // lengths 33 to 40; the stream starts at 41. EncodeReferenceFile writes the same order.
    const float left = ReadF32(data + 21), top = ReadF32(data + 25), placeSize = ReadF32(data + 29);
    const uint32_t rawLength = ReadU32(data + 33), packedLength = ReadU32(data + 37);
    if (ref->objectWidth == 0 || ref->objectHeight == 0) throw DamagedDataError("object size 0");
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(placeSize) || !(placeSize > 0))
        throw DamagedDataError("placement not finite or of size 0");
    ref->left = left, ref->top = top, ref->size = placeSize;
    // The subtraction cannot wrap, since the size was checked against the header above. A file of
    // 1041 bytes allows a packed length of up to 1000.
    if (packedLength == 0 || packedLength > size - kReferenceHeaderSize)
        throw DamagedDataError("packed length beyond the file");
    // Tested before the buffer is allocated, so a short file cannot demand a huge one: 100 packed
    // bytes may announce at most 104,000 raw bytes.
    if (rawLength == 0 || rawLength > kMaxReferenceRawLength ||
        uint64_t{rawLength} > kMaxReferenceInflation * packedLength)
        throw DamagedDataError("raw length out of range");
    // One byte more than announced shows a stream that inflates to more than the raw length.
    std::vector<uint8_t> raw(size_t{rawLength} + 1);
    size_t produced = 0;
    if (!InflateZlib(data + kReferenceHeaderSize, packedLength, raw.data(), raw.size(), produced) ||
        produced != rawLength)
        throw DamagedDataError("picture stream damaged or not of the raw length");
    // Passes rawLength rather than raw.size(), which keeps the spare byte away from the decoder.
    if (!DecodeReferenceImage(raw.data(), rawLength, ref->picture)) throw DamagedDataError("picture unreadable");
    if (properties != nullptr) {
        const auto it = properties->find(name);
        // A stored value that is not finite or not above 0 is ignored; the scale then stays 0 and
        // ReferenceEffectiveScale uses the fitting scale.
        if (it != properties->end() && std::isfinite(it->second) && it->second > 0) ref->scale = it->second;
    }
    return ref;
}

bool EndsWithRefCaseBlind(const std::string& name) {
    if (name.size() < 4) return false;
    const char* e = name.c_str() + name.size() - 4;
    // Setting bit 0x20 turns an ASCII capital into its small letter, so R and r both match.
    return e[0] == '.' && (e[1] | 0x20) == 'r' && (e[2] | 0x20) == 'e' && (e[3] | 0x20) == 'f';
}

}  // namespace

std::unique_ptr<ReferencePicture> ParseReferencePicture(const uint8_t* data, size_t size, const std::string& name,
                                                        const std::map<std::string, double>* properties) {
    try {
        return ParseOrThrow(data, size, name, properties);
    } catch (const DamagedDataError&) {
        // Running out of memory is treated like damage below, so the file merely yields no record.
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Object size and placement are written unchecked. The caller has to give sizes above 0 and finite
// fractions, or ParseOrThrow will refuse the file.
std::vector<uint8_t> EncodeReferenceFile(const std::vector<uint8_t>& pictureFile, uint32_t objectWidth,
                                         uint32_t objectHeight, float left, float top, float size) {
    std::vector<uint8_t> packed;
    if (pictureFile.empty() || pictureFile.size() > kMaxReferenceRawLength ||
        !CompressZlib(pictureFile.data(), pictureFile.size(), packed, 9) || packed.size() > UINT32_MAX)
        return {};
    std::vector<uint8_t> out;
    out.reserve(kReferenceHeaderSize + packed.size());
    const char magic[] = "PDZ-REF-FILE";
    // sizeof counts the terminator, which makes the 13 bytes that MagicMatches expects.
    out.insert(out.end(), magic, magic + sizeof magic);  // with its zero byte
    auto u32 = [&](uint32_t v) {
        // Lowest byte first, as ReadU32 expects: 300 becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto f32 = [&](float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    };
    u32(objectWidth);
    u32(objectHeight);
    f32(left);
    f32(top);
    f32(size);
    u32(static_cast<uint32_t>(pictureFile.size()));
    u32(static_cast<uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::unique_ptr<ReferencePicture> ReadReferencePicture(const std::string& path,
                                                       const std::map<std::string, double>* properties) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return nullptr;
    std::vector<uint8_t> bytes;
    bool ok = true;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Tested before appending, so the buffer never holds more than the limit, whatever size
        // the file turns out to have.
        if (bytes.size() + n > kMaxReferenceFileSize) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it has to
    // be asked before fclose.
    ok = ok && !std::ferror(f);
    std::fclose(f);
    if (!ok) return nullptr;
    return ParseReferencePicture(bytes.data(), bytes.size(), ReferenceFileTitle(path), properties);
}

std::string ReferenceFileTitle(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The folder is cut off first, so a dot in a folder name does not count: "/a.b/Card.v2.ref"
    // gives "Card.v2".
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::string ReferenceFolder() { return GetAppFolder() + "/Reference"; }

std::vector<std::string> ListReferenceFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!EndsWithRefCaseBlind(name)) continue;
        struct stat st;
        // Only regular files (a link to one counts); folders named "x.ref" are passed over.
        if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting keeps the list the same from one call to the next.
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name = folder + "/" + name;
    return names;
}

std::vector<std::unique_ptr<ReferencePicture>> ListReferencePictures(const std::string& folder,
                                                                     const std::map<std::string, double>* properties) {
    std::vector<std::unique_ptr<ReferencePicture>> refs;
    for (const std::string& path : ListReferenceFiles(folder))
        if (auto ref = ReadReferencePicture(path, properties)) refs.push_back(std::move(ref));
    return refs;
}

ReferencePoint ReferencePlacementCentre(const ReferencePicture& ref) {
    ReferencePoint p;
    p.x = ref.left + ref.size / 2;
    // The place is taken as square, and size is a fraction of the width, so half of it is
    // converted to millimetres and then to a fraction of the height. For a 90 x 50 mm object with
    // left 0.1, top 0.2 and size 0.4 the centre is x = 0.3, y = 0.2 + 18 / 50 = 0.56.
    p.y = ref.objectHeight == 0 ? 0 : ref.top + (double(ref.objectWidth) * ref.size / 2) / double(ref.objectHeight);
    return p;
}

double ReferenceFittingScale(const ReferencePicture& ref, int32_t canvasWidth, int32_t canvasHeight) {
    const int32_t longer = std::max(canvasWidth, canvasHeight);
    if (longer <= 0) return 0;
    // For a 90 mm wide object with size 0.4 the place is 36 mm or 1.417 inches; a 400 x 300 canvas
    // gives about 0.00354 inches per pixel.
    return (double(ref.objectWidth) * ref.size / 25.4) / double(longer);
}

double ReferenceEffectiveScale(const ReferencePicture& ref, int32_t canvasWidth, int32_t canvasHeight) {
    // The fitting scale is not written into the record, so it keeps following the canvas until a
    // scale is chosen.
    return ref.scale != 0 ? ref.scale : ReferenceFittingScale(ref, canvasWidth, canvasHeight);
}

bool StoreReferenceScales(const std::vector<std::unique_ptr<ReferencePicture>>& refs,
                          std::map<std::string, double>& properties) {
    bool changed = false;
    for (const auto& ref : refs) {
        if (!ref || ref->scale == 0 || !std::isfinite(ref->scale)) continue;
        // try_emplace leaves an existing entry alone, so an equal value does not count as a
        // change. Entries for pictures outside the list stay untouched.
        auto [it, inserted] = properties.try_emplace(ref->name, ref->scale);
        if (!inserted && it->second != ref->scale) it->second = ref->scale, changed = true;
        changed = changed || inserted;
    }
    return changed;
}
