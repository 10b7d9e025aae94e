// The named tag codes against the codes of the published format, and the names the listings
// print for them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "geometry/morphshape.h"
#include "swf/swftags.h"
#include "swf/tagcodes.h"

namespace {

// Holds a table of tag codes to the numbers and listing names expected for them. The first test
// walks kTags and checks each row three ways: enumerator to number, number back to enumerator, and
// enumerator to printed name; it then tries two codes that have no row. The second test compares
// constants kept by the geometry layer at compile time, and checks which tags get the long header,
// down to the bytes written. The rows are constant, so the tests share no changing state and can
// run in any order.
struct TagCase {
    SwfTag tag;
    uint16_t code;      // as the file format documentation lists it
    const char* name;   // the reader's listing name
};

// The name column is not always the enumerator's spelling: code 8 prints as "JPEGTable", 60 as
// "VideoStreamHead", and 90 prints the same "DefineBitsJPEG3" as 35. A listing name therefore
// cannot be turned back into one code.
const TagCase kTags[] = {
    {SwfTag::End, 0, "end"},
    {SwfTag::ShowFrame, 1, "ShowFrame"},
    {SwfTag::DefineShape, 2, "DefineShape"},
    {SwfTag::PlaceObject, 4, "PlaceObject"},
    {SwfTag::RemoveObject, 5, "RemoveObject"},
    {SwfTag::DefineBits, 6, "DefineBits"},
    {SwfTag::DefineButton, 7, "DefineButton"},
    {SwfTag::JPEGTables, 8, "JPEGTable"},
    {SwfTag::SetBackgroundColor, 9, "SetBackgroundColor"},
    {SwfTag::DefineFont, 10, "DefineFont"},
    {SwfTag::DefineText, 11, "DefineText"},
    {SwfTag::DoAction, 12, "DoAction"},
    {SwfTag::DefineFontInfo, 13, "DefineFontInfo"},
    {SwfTag::DefineSound, 14, "DefineSound"},
    {SwfTag::StartSound, 15, "StartSound"},
    {SwfTag::DefineButtonSound, 17, "DefineButtonSound"},
    {SwfTag::SoundStreamHead, 18, "SoundStreamHead"},
    {SwfTag::SoundStreamBlock, 19, "SoundStreamBlock"},
    {SwfTag::DefineBitsLossless, 20, "DefineBitsLossless"},
    {SwfTag::DefineBitsJPEG2, 21, "DefineBitsJPEG2"},
    {SwfTag::DefineShape2, 22, "DefineShape2"},
    {SwfTag::DefineButtonCxform, 23, "DefineButtonCxform"},
    {SwfTag::Protect, 24, "Protect"},
    {SwfTag::PlaceObject2, 26, "PlaceObject2"},
    {SwfTag::RemoveObject2, 28, "RemoveObject2"},
    {SwfTag::DefineShape3, 32, "DefineShape3"},
    {SwfTag::DefineText2, 33, "DefineText2"},
    {SwfTag::DefineButton2, 34, "DefineButton2"},
    {SwfTag::DefineBitsJPEG3, 35, "DefineBitsJPEG3"},
    {SwfTag::DefineBitsLossless2, 36, "DefineBitsLossless2"},
    {SwfTag::DefineEditText, 37, "DefineEditText"},
    {SwfTag::DefineSprite, 39, "DefineSprite"},
    {SwfTag::FrameLabel, 43, "FrameLabel"},
    {SwfTag::SoundStreamHead2, 45, "SoundStreamHead2"},
    {SwfTag::DefineMorphShape, 46, "DefineMorphShape"},
    {SwfTag::DefineFont2, 48, "DefineFont2"},
    {SwfTag::ExportAssets, 56, "ExportAssets"},
    {SwfTag::ImportAssets, 57, "ImportAssets"},
    {SwfTag::EnableDebugger, 58, "EnableDebugger"},
    {SwfTag::DoInitAction, 59, "DoInitAction"},
    {SwfTag::DefineVideoStream, 60, "VideoStreamHead"},
    {SwfTag::VideoFrame, 61, "VideoStreamBlock"},
    {SwfTag::DefineFontInfo2, 62, "DefineFontInfo2"},
    {SwfTag::EnableDebugger2, 64, "EnableDebugger2"},
    {SwfTag::ScriptLimits, 65, "ScriptLimits"},
    {SwfTag::SetTabIndex, 66, "SetTabIndex"},
    {SwfTag::FileAttributes, 69, "stagFileAttributes"},
    {SwfTag::PlaceObject3, 70, "PlaceObject3"},
    {SwfTag::ImportAssets2, 71, "ImportAssets2"},
    {SwfTag::DefineFontAlignZones, 73, "DefineFontAlignZones"},
    {SwfTag::CSMTextSettings, 74, "CSMTextSettings"},
    {SwfTag::DefineFont3, 75, "DefineFont3"},
    {SwfTag::SymbolClass, 76, "SymbolClass"},
    {SwfTag::Metadata, 77, "MetaData"},
    {SwfTag::DefineScalingGrid, 78, "ScalingGrid"},
    {SwfTag::DoABC2, 82, "DoABC"},
    {SwfTag::DefineShape4, 83, "DefineShape4"},
    {SwfTag::DefineMorphShape2, 84, "DefineMorphShape2"},
    {SwfTag::DefineSceneAndFrameLabelData, 86, "DefineScene"},
    {SwfTag::DefineBinaryData, 87, "DefineBinaryData"},
    {SwfTag::DefineFontName, 88, "DefineFontName"},
    {SwfTag::StartSound2, 89, "StartSound2"},
    {SwfTag::DefineBitsJPEG4, 90, "DefineBitsJPEG3"},
    {SwfTag::DefineFont4, 91, "DefineFont4"},
    {SwfTag::EnableTelemetry, 93, "unknown"},
};

TEST(SwfTagCodes, NamedCodesAreTheFormatsCodes) {
    for (const TagCase& c : kTags) {
        // The checks in this loop do not stop the test, so the trace is what ties a failure to its
        // row.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TagCodeNumber(c.tag), c.code);
        EXPECT_EQ(ToSwfTag(c.code), c.tag);
        // Wrapping the result in std::string compares the characters; two const char* values would
        // be compared by address.
        EXPECT_EQ(std::string(CSWFTag::GetTagName(c.tag)), c.name);
    }
    // The earlier ABC tag, outside the published list, and a code the list does not name.
    EXPECT_EQ(TagCodeNumber(SwfTag::DoABC), 72);
    // A code without an enumerator must survive the trip through SwfTag unchanged, so that unnamed
    // tags keep their number.
    EXPECT_EQ(TagCodeNumber(ToSwfTag(1000)), 1000);
    EXPECT_STREQ(CSWFTag::GetTagName(ToSwfTag(1000)), "unknown");
}

TEST(SwfTagCodes, EarlierLayersAgreeWithTheNames) {
    // The geometry layer comes before swf/ and keeps the two morph-shape codes it stores.
    static_assert(kSwfTagDefineMorphShape == TagCodeNumber(SwfTag::DefineMorphShape));
    // These are compile-time checks, so a mismatch stops the build instead of failing a test.
    static_assert(kSwfTagDefineMorphShape2 == TagCodeNumber(SwfTag::DefineMorphShape2));
    // The tags the writer always gives the long header.
    for (SwfTag t : {SwfTag::SoundStreamBlock, SwfTag::DefineBitsLossless2, SwfTag::SymbolClass}) {
        EXPECT_TRUE(TagNeedsLongHeader(t)) << TagCodeNumber(t);
    }
    // The counter-example: without it, a function that returned true for all tags would pass.
    EXPECT_FALSE(TagNeedsLongHeader(SwfTag::DefineShape));
    FOutStream s;
    s.WriteTagHeader(SwfTag::SymbolClass, 2, nullptr);
    std::vector<uint8_t> bytes;
    s.CopyTo(bytes);
    // 76 << 6 is 0x1300, and with 0x3F it is 0x133F, stored low byte first as 3F 13. A length of 2
    // would fit the short form's six bits, so the 0x3F marker and the four-byte length show that
    // the long form was forced.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x3F, 0x13, 2, 0, 0, 0}));  // 76 << 6 | 0x3F, length 2
}

}  // namespace
