// The importer's mended forms: DefineBitsJPEG4 images, the class an init action registers, and
// the reader's stand-in for a font a text names before the movie defines it.
#include <gtest/gtest.h>

#include "../support/image_fixtures.h"
#include "../swf/swf_fixtures.h"
#include "import_fixtures.h"
#include "model/image.h"

using namespace importtest;
using namespace swftest;

namespace {
class SwfImportMended : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};
}  // namespace

TEST_F(SwfImportMended, DefineBitsJpeg4BecomesAnImageWithAlpha) {
    std::vector<uint8_t> grey(4 * 3, 0x80);
    const Bytes jpeg = test_images::EncodeJpeg(grey.data(), 4, 3, 1, false);
    const Bytes alpha = test_images::Deflate(Bytes(4 * 3, 0xFF));
    const Bytes body = Body().U16(1).U32(static_cast<uint32_t>(jpeg.size())).U16(0x0100).Raw(jpeg).Raw(alpha).Get();
    Imported m(Movie({{90, body}, {1, {}}}));
    ASSERT_TRUE(m.imported) << m.report.Describe();
    auto* image = dynamic_cast<kepImage*>(m.library.FindById(1));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), kepImage::kPng);
    EXPECT_EQ(image->GetWidth(), 4);
    EXPECT_EQ(image->GetHeight(), 3);
    EXPECT_EQ(image->sourceTagCode, 90);
}

TEST_F(SwfImportMended, ClassRegistrationReadsOnlyAWholeRegistration) {
    struct Case {
        const char* source;
        const char* cls;  // null: no registration
    } cases[] = {
        {"#initclip 1\r\nObject.registerClass(\"id\", B);\r\n#endinitclip\r\n", "B"},
        {"#init", nullptr},
        {"#initclip\r\n#end", nullptr},
        {"#initclip 1\r\nObject.registerClass(\"id\", B);\r\nfoo();\r\n#endinitclip\r\n", nullptr},
        {"#initclip 1\r\nfoo(\"id\", B);\r\n#endinitclip\r\n", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string cls;
        const bool found = SWFImporter::FindRegisteredClass(c.source, cls);
        EXPECT_EQ(found, c.cls != nullptr) << c.source;
        if (c.cls != nullptr) {
            EXPECT_EQ(cls, c.cls);
        }
    }
}

TEST_F(SwfImportMended, FontStandInImportsNoFont) {
    // A DefineText naming font 5 before any definition of it: the reader's stand-in has the text's
    // record; it must not be read as font information.
    const Bytes text = Body()
                           .U16(2)
                           .Rect(0, 100, 0, 100)
                           .Raw({0x00})  // identity matrix, no scale / rotate, zero translate bits
                           .U8(1)
                           .U8(1)
                           .U8(0x88)
                           .U16(5)
                           .U16(240)
                           .U8(0)
                           .Get();
    Imported m(Movie({{11, text}, {1, {}}}));
    ASSERT_TRUE(m.parsed);
    // The text falls back to the default face (a library font of no movie id); nothing is read
    // from the stand-in.
    for (kepObj* font : m.OfType(kepObjFont)) EXPECT_EQ(font->GetObjectId(), 0u);
    bool standInSkipped = false;
    for (const auto& e : m.report.skipped) standInSkipped |= e.code == SwfTag::DefineFontInfo;
    EXPECT_TRUE(standInSkipped) << m.report.Describe();
}
