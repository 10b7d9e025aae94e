/*
 * Checks that CopyJpegFile copies a JPEG without loss and refuses damaged input without touching
 * the target. MakeJpeg builds sources in memory with libjpeg, the fixture's Put stores them in a
 * temporary folder, and Decode takes source and copy apart into coefficients, tables and pixels
 * for comparison. The failure tests look at the folder as well as at the return value, so a partly
 * written target or a leftover file also counts as a failure.
 */
#include "codec/jpegcopy.h"

#include "tests/support/temp_folder.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE declared first
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fs = std::filesystem;

// ---- Lossless JPEG copy --------------------------------------------------------------------------

namespace {

// One source picture to build; `what` names it in the failure trace.
struct JpegSpec {
    const char* what;
    int width;
    int height;
    int components;  // 1 grey, 3 colour
    bool progressive;
    int quality;
};

// Returns the finished file as a string of bytes. The same spec gives the same picture each time,
// as the noise starts from a fixed seed.
std::string MakeJpeg(const JpegSpec& spec) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. libjpeg's standard handler ends the process on a fatal error, so this helper is
    // for valid specs only.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may replace it as it grows; pointer and size are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(spec.width);
    c.image_height = static_cast<JDIMENSION>(spec.height);
    c.input_components = spec.components;
    c.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set before. Quality and progression come
    // after, as this call would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, spec.quality, TRUE);
    if (spec.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(spec.width * spec.components));
    unsigned seed = 12345;
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < spec.width; ++x) {
            for (int k = 0; k < spec.components; ++k) {
                seed = seed * 1103515245u + 12345u;
                // Five bits of the generator, 0 to 31, laid over a gradient, so that the blocks
                // hold detail and a copy that lost coefficients would show.
                const int noise = static_cast<int>((seed >> 16) & 31);
                row[static_cast<size_t>(x * spec.components + k)] =
                    static_cast<unsigned char>((x * 7 + y * 3 + k * 80 + noise) & 0xFF);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied out first, because jpeg_destroy_compress leaves this buffer to the
    // caller and it is freed on the next line.
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

// What a JPEG decodes to: its DCT coefficients, quantisation tables and pixels.
struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<std::vector<JCOEF>> coefficients;  // per component, all blocks in order
    std::vector<std::vector<UINT16>> quantTables;  // per component
    std::vector<unsigned char> pixels;
};

// Reads the file twice, since one libjpeg pass yields either raw coefficients or decoded pixels.
// It uses the standard error handler too, so it must be given only files that are expected to be
// readable.
Decoded Decode(const std::string& bytes) {
    Decoded d;
    jpeg_decompress_struct s;
    jpeg_error_mgr err;
    s.err = jpeg_std_error(&err);
    jpeg_create_decompress(&s);
    // libjpeg reads straight from the string's memory, so `bytes` must stay alive and unchanged
    // until the pass is over.
    jpeg_mem_src(&s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&s, TRUE);
    d.width = static_cast<int>(s.image_width);
    d.height = static_cast<int>(s.image_height);
    d.components = s.num_components;
    // The arrays belong to the decompressor and go with it, so coefficients and tables are copied
    // out before jpeg_destroy_decompress.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&s);
    for (int ci = 0; ci < s.num_components; ++ci) {
        const jpeg_component_info& comp = s.comp_info[ci];
        std::vector<JCOEF> all;
        // Counts the blocks that cover the component itself, without padding added to fill up an
        // MCU. A grey 37 × 23 picture has 5 × 3 blocks, so 15 * 64 = 960 coefficients.
        for (JDIMENSION r = 0; r < comp.height_in_blocks; ++r) {
            // Asks for one block row at a time; FALSE means that it is only read.
            JBLOCKARRAY rows = s.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&s), arrays[ci], r, 1, FALSE);
            for (JDIMENSION b = 0; b < comp.width_in_blocks; ++b) all.insert(all.end(), rows[0][b], rows[0][b] + DCTSIZE2);
        }
        d.coefficients.push_back(std::move(all));
        d.quantTables.emplace_back(comp.quant_table->quantval, comp.quant_table->quantval + DCTSIZE2);
    }
    jpeg_destroy_decompress(&s);

    // Starts again from a fresh decompressor for the pixels. s.err keeps its value across this
    // call, so the handler set above serves the second pass too.
    jpeg_create_decompress(&s);
    jpeg_mem_src(&s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&s, TRUE);
    jpeg_start_decompress(&s);
    const size_t stride = static_cast<size_t>(s.output_width) * static_cast<size_t>(s.output_components);
    d.pixels.resize(stride * s.output_height);
    while (s.output_scanline < s.output_height) {
        // `pixels` has its full size before the loop, so the row pointers into it stay valid.
        JSAMPROW row = d.pixels.data() + stride * s.output_scanline;
        jpeg_read_scanlines(&s, &row, 1);
    }
    jpeg_finish_decompress(&s);
    jpeg_destroy_decompress(&s);
    return d;
}

using JpegCopy = test_files::TempFolder;

}  // namespace

TEST_F(JpegCopy, CopiesCoefficientsExactly) {
    const JpegSpec specs[] = {
        {"grey baseline", 37, 23, 1, false, 75},
        {"colour 4:2:0 baseline", 64, 48, 3, false, 90},
        {"colour progressive, odd size", 41, 29, 3, true, 60},
    };
    for (const auto& spec : specs) {
        SCOPED_TRACE(spec.what);
        const std::string source = MakeJpeg(spec);
        Put(Path("in.jpg"), source);
        // From the second picture on, out.jpg already exists, so the loop also covers replacing an
        // earlier target.
        ASSERT_TRUE(CopyJpegFile(Path("in.jpg").c_str(), Path("out.jpg").c_str()));
        const std::string copy = ReadFile(Path("out.jpg"));
        const Decoded a = Decode(source);
        const Decoded b = Decode(copy);
        EXPECT_EQ(b.width, spec.width);
        EXPECT_EQ(b.height, spec.height);
        EXPECT_EQ(b.components, spec.components);
        // Equal coefficients and equal tables together rule out a decode and re-encode, which
        // could pass for a close copy by pixels alone.
        EXPECT_EQ(a.coefficients, b.coefficients);
        EXPECT_EQ(a.quantTables, b.quantTables);
        EXPECT_EQ(a.pixels, b.pixels);
    }
    // Copying onto itself works too: the source is read whole before the target is replaced.
    const std::string before = ReadFile(Path("in.jpg"));
    // in.jpg holds the last picture of the loop here, the progressive one.
    ASSERT_TRUE(CopyJpegFile(Path("in.jpg").c_str(), Path("in.jpg").c_str()));
    EXPECT_EQ(Decode(ReadFile(Path("in.jpg"))).pixels, Decode(before).pixels);
    // The exact list of names shows that no working file is left beside the two pictures.
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.jpg", "out.jpg"}));
}

TEST_F(JpegCopy, DamagedOrMissingSourceFailsWithoutTarget) {
    const std::string good = MakeJpeg({"", 48, 48, 3, false, 80});
    const size_t sos = good.find("\xff\xda");
    ASSERT_NE(sos, std::string::npos);
    // A header that declares 65500 x 65500 pixels over a few bytes of data.
    std::string huge = good;
    const size_t sof = huge.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes come a two-byte length and one byte of precision, so the height
    // is at 5 and 6 and the width at 7 and 8, high byte first: FF DC is 65500.
    huge[sof + 5] = huge[sof + 7] = '\xff';
    huge[sof + 6] = huge[sof + 8] = '\xdc';

    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // nullopt: no source file
    };
    // libjpeg on its own would fill in a cut scan with a warning and carry on; the copy has to
    // refuse the cut files below.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"garbage", std::string(500, '\x5a')},
        {"PNG signature", std::string("\x89PNG\r\n\x1a\n") + std::string(100, '\0')},
        {"header only", good.substr(0, sos + 20)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut before EOI", good.substr(0, good.size() - 40)},
        {"huge dimensions", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // The source of the case before is removed first, so the case without bytes really has no
        // file. The error code keeps a missing file from throwing.
        fs::remove(Path("in.jpg"), ec);
        if (c.bytes) Put(Path("in.jpg"), *c.bytes);
        EXPECT_FALSE(CopyJpegFile(Path("in.jpg").c_str(), Path("out.jpg").c_str()));
        EXPECT_FALSE(fs::exists(Path("out.jpg")));
    }
    // The source of the last case is the only file left, so eight failures have produced no target
    // and no stray file. The next check reuses that source.
    EXPECT_EQ(Names(), std::vector<std::string>{"in.jpg"});

    // A failed copy leaves an existing target as it was.
    Put(Path("out.jpg"), "keep me");
    EXPECT_FALSE(CopyJpegFile(Path("in.jpg").c_str(), Path("out.jpg").c_str()));
    EXPECT_EQ(ReadFile(Path("out.jpg")), "keep me");

    // A good source with a target that cannot be written.
    Put(Path("in.jpg"), good);
    // The folder named in the target does not exist, so the failure comes from the writing side
    // with a source that is good.
    EXPECT_FALSE(CopyJpegFile(Path("in.jpg").c_str(), Path("nowhere/out.jpg").c_str()));
    EXPECT_FALSE(CopyJpegFile(Path("in.jpg").c_str(), nullptr));
    EXPECT_FALSE(CopyJpegFile(Path(".").c_str(), Path("out2.jpg").c_str()));  // source is a folder
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.jpg", "out.jpg"}));
}

// The copy walks a progressive stream's scans as the decoder does, under the same bound: a scan
// repeated many times over a large flat picture is refused, not walked for seconds.
TEST_F(JpegCopy, RepeatedScansAreRefused) {
    const fixtures::Bytes flat =
        fixtures::WriteJpeg(1024, 1024, fixtures::JpegKind::Grey, fixtures::Bytes(1024 * 1024, 128), true);
    Put(Path("flat.jpg"), std::string(flat.begin(), flat.end()));
    // The same picture without repeats is accepted, so the refusal below comes from the repeated
    // scan and not from the size or the progressive form.
    EXPECT_TRUE(CopyJpegFile(Path("flat.jpg").c_str(), Path("out.jpg").c_str()));
    const fixtures::Bytes hostile = fixtures::WithRepeatedScan(flat, 1, 200);
    Put(Path("hostile.jpg"), std::string(hostile.begin(), hostile.end()));
    EXPECT_FALSE(CopyJpegFile(Path("hostile.jpg").c_str(), Path("hostile-copy.jpg").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("hostile-copy.jpg")));
}
