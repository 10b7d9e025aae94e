// Every bitmap and sound definition in the real SWF files of the shared corpus goes through the
// codec glue: each one must decode (or, for the few forms the glue does not handle, be skipped).
#include "codec/adpcm.h"
#include "codec/dib.h"
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"
#include "codec/wav.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include "tests/support/swf_tags.h"
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using fixtures::Bytes;

namespace {

using Tag = swftest::FileTag;

std::vector<Tag> ReadTags(const Bytes& file) { return swftest::ReadFileTags(file); }

// FF D9 is accepted beside the usual FF D8 because some SWF encoders put a stray end/start marker
// pair in front of the image. The length test comes first, so a range shorter than four bytes is
// never read.
bool IsJpeg(const uint8_t* p, size_t n) {
    return n >= 4 && p[0] == 0xFF && (p[1] == 0xD8 || p[1] == 0xD9);
}

}  // namespace

// EXPECT failures let the walk go on to the next tag. ASSERT guards the steps whose output feeds
// the next one, and its failure ends the whole test, not just the current file.
TEST(SwfCorpus, BitmapsAndSoundsDecode) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    std::map<std::string, int> decoded;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        // Declared inside the file loop, so the tables of one SWF can't be joined to images of the
        // next.
        Bytes tables;
        for (const Tag& t : ReadTags(file)) {
            const Bytes& b = t.body;
            // Code 8 holds the JPEG tables shared by the code 6 images of the same file. It has to
            // be met before them: a code 6 tag seen while tables is empty is passed over.
            if (t.code == 8) {
                tables = b;
                continue;
            }
            // The first two bytes of each definition are its character id, so image data starts at
            // offset 2.
            if ((t.code == 6 || t.code == 21) && b.size() > 2 && IsJpeg(b.data() + 2, b.size() - 2)) {
                Bytes jpeg;
                if (t.code == 6) {
                    if (tables.empty()) continue;
                    ASSERT_TRUE(JoinJpegTables(tables.data(), tables.size(), b.data() + 2, b.size() - 2, jpeg)) << name;
                } else {
                    ASSERT_TRUE(RepairSwfJpeg(b.data() + 2, b.size() - 2, jpeg)) << name;
                }
                Bytes rgb;
                uint32_t w = 0, h = 0;
                EXPECT_TRUE(DecodeJpegFromMemory(jpeg.data(), jpeg.size(), rgb, w, h)) << name << " tag " << t.code;
                ++decoded[t.code == 6 ? "DefineBits" : "DefineBitsJPEG2"];
            } else if ((t.code == 35 || t.code == 90) && b.size() > 6) {
                // Little-endian length of the JPEG part, which is also the distance to the alpha
                // data: bytes 10 01 00 00 give 0x110 = 272. The top byte is widened first because
                // shifting a promoted int by 24 could reach the sign bit.
                const uint32_t alphaAt = b[2] | b[3] << 8 | b[4] << 16 | uint32_t{b[5]} << 24;
                // Code 90 has a two-byte field between the length and the JPEG that code 35 lacks.
                const size_t start = t.code == 90 ? 8 : 6;
                if (alphaAt > b.size() - start || !IsJpeg(b.data() + start, alphaAt)) continue;
                Bytes png;
                EXPECT_TRUE(ConvertJpegAlphaToPng(b.data() + start, alphaAt, b.data() + start + alphaAt,
                                                  b.size() - start - alphaAt, png))
                    << name;
                ++decoded["DefineBitsJPEG3"];
            } else if ((t.code == 20 || t.code == 36) && b.size() > 7) {
                const uint8_t format = b[2];
                const uint32_t w = b[3] | b[4] << 8;
                const uint32_t h = b[5] | b[6] << 8;
                // Bytes per pixel: one for palette indices, two for 15-bit colour, four otherwise.
                const uint32_t bpp = format == 3 ? 1 : format == 4 ? 2 : 4;
                // Only format 3 has a colour table size byte at offset 7, which pushes its
                // compressed data back to offset 8.
                const uint32_t tableSize = format == 3 ? b[7] : 0;
                const size_t data = format == 3 ? 8 : 7;
                if (t.code == 20) {
                    Bytes bmp;
                    ASSERT_TRUE(BuildDibFromLossless(b.data() + data, b.size() - data, w, h, bpp, tableSize, false, bmp))
                        << name << " format " << int(format);
                    DibPixels pix;
                    EXPECT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), false, pix)) << name;
                    Bytes png;
                    EXPECT_TRUE(ConvertDibToPng(bmp.data(), bmp.size(), true, png)) << name;
                    ++decoded["DefineBitsLossless"];
                } else {
                    Bytes png;
                    EXPECT_TRUE(ConvertLossless2ToPng(b.data() + data, b.size() - data, w, h, bpp, tableSize, png))
                        << name << " format " << int(format);
                    // Reading the PNG back catches a conversion that reports success but writes an
                    // unreadable image.
                    DecodedImage32 img;
                    EXPECT_TRUE(DecodePngFromMemory(png.data(), png.size(), img)) << name;
                    EXPECT_EQ(img.width, w);
                    ++decoded["DefineBitsLossless2"];
                }
            } else if (t.code == 14 && b.size() > 7) {
                // Format, rate code, 16-bit flag and stereo flag, from the top bit down. 0x1E
                // means format 1, rate code 3, 16-bit, mono.
                const uint8_t flags = b[2];
                const uint8_t format = flags >> 4;
                if (format != 0 && format != 1 && format != 3) continue;
                const uint32_t count = b[3] | b[4] << 8 | b[5] << 16 | uint32_t{b[6]} << 24;
                Bytes wav;
                ASSERT_TRUE(SwfSoundToWav(format, (flags >> 2) & 3, (flags >> 1) & 1, flags & 1, count, b.data() + 7,
                                          b.size() - 7, wav))
                    << name;
                WavHeader hdr;
                uint32_t offset = 0;
                EXPECT_TRUE(ParseWav(wav.data(), wav.size(), hdr, offset)) << name;
                // Only ADPCM must yield exactly the tag's sample count; for uncompressed sound the
                // header just has to parse.
                if (format == 1) {
                    EXPECT_EQ(hdr.samples, count) << name;
                }
                ++decoded[format == 1 ? "ADPCM sound" : "PCM sound"];
            }
        }
    }
    for (const auto& [kind, n] : decoded) std::printf("%s: %d\n", kind.c_str(), n);
}
