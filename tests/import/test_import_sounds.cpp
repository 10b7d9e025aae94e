// Sounds of imported movies: the per-state sounds of a DefineButtonSound, and stream sounds cut
// into one sound per run of consecutive frames on the stream-sound layer.
#include <gtest/gtest.h>

#include "import_fixtures.h"
#include "model/sound.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

using namespace importtest;
using namespace swftest;

namespace {

// Builds small SWF movies from tag lists in memory, imports them and checks where their sounds
// land on the timelines and in the library. Button sounds are looked up on the "Event sound layer"
// of the button's own clip, one frame for a state; stream sounds on the "Stream sound layer" of
// the main movie or of a sprite. Definitions come before the tags that refer to them by id, and
// the tests find the imported symbols through the same ids.
class SwfImportSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};

// DefineButton2 with one record showing the character in every state, and no actions.
Bytes Button2(uint16_t id, uint16_t character) {
    FMatrix m(false, 0, 0, false, 0, 0, 0, 0);
    FCXFormWAlpha c(false, false, 0, 0, 0, 0, 0, 0, 0, 0);
    // Fields in file order: id, a flags byte, a zero action offset, then one record whose 0x0F
    // sets all four state bits, with depth 1, and a zero byte closing the record list.
    return Body().U16(id).U8(0).U16(0).U8(0x0F).U16(character).U16(1).Matrix(m).Cxform(c).U8(0).Get();
}

// The state doubles as the frame number: 0 up, 1 over, 2 down, 3 hit. Null comes back when the
// layer is missing, so a test that uses the result at once first asserts that the layer exists.
kepFrameClip* StateClip(const kepMCObj* button, uint16_t state) {
    kepLayer* layer = button->GetMovieClip()->FindLayer("Event sound layer");
    return layer != nullptr ? layer->GetFrameClip(state) : nullptr;
}

}  // namespace

TEST_F(SwfImportSounds, ButtonSoundFillsTheStatesItNames) {
    // Up: sound 3 looping twice from sample 10; Over: none; Down: id 9, not in the library,
    // skipped with its record; Hit: sound 3 with a two-point envelope.
    const Bytes states = Body()
                             .U16(5)
                             .U16(3).U8(0x05).U32(10).U16(2)
                             .U16(0)
                             .U16(9).U8(0x02).U32(50)
                             .U16(3).U8(0x08).U8(2).U32(0).U16(0).U16(0).U32(20).U16(32768).U16(32768)
                             .Get();
    // Flags 0x05 announce an in point (10) and a loop count (2), 0x02 an out point (50), and 0x08
    // an envelope of two points; a state with sound id 0 has no record at all.
    Imported m(Movie({{2, Shape(1)}, {14, PcmSound(3)}, {34, Button2(5, 1)}, {17, states}, {1, {}}}));
    ASSERT_TRUE(m.imported) << m.report.Describe();
    auto* button = dynamic_cast<kepMCObj*>(m.library.FindById(5));
    auto* sound = dynamic_cast<kepSound*>(m.library.FindById(3));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(sound, nullptr);
    kepLayer* layer = button->GetMovieClip()->FindLayer("Event sound layer");
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->clips.size(), 4u);
    for (uint16_t f = 0; f < 4; ++f) {
        EXPECT_EQ(layer->clips[f]->start, f);
        EXPECT_EQ(layer->clips[f]->length, 1);
    }
    const kepSoundInstance& up = StateClip(button, 0)->GetSound();
    EXPECT_EQ(up.hasSound, 1);
    EXPECT_EQ(up.sound, sound);
    EXPECT_EQ(up.info.inPoint, 10u);
    EXPECT_EQ(up.info.loopCount, 2);
    EXPECT_FALSE(up.loop);  // a button sound takes no repeat mode
    EXPECT_EQ(StateClip(button, 1)->GetSound().sound, nullptr);
    // The five bytes of the unknown sound's record still have to be consumed; otherwise the Hit
    // entry would be read from the wrong place and the checks below would fail.
    EXPECT_EQ(StateClip(button, 2)->GetSound().sound, nullptr);
    const kepSoundInstance& hit = StateClip(button, 3)->GetSound();
    EXPECT_EQ(hit.sound, sound);
    ASSERT_EQ(hit.info.points.size(), 2u);
    EXPECT_EQ(hit.info.points[1].position, 20u);
    EXPECT_EQ(hit.info.effect, 0);  // no effect derived for buttons
}

// States are read in order, so a sound id that names a shape drops what follows: the valid sound 3
// after it gives no layer. In the overrunning case flag 0x01 announces a four-byte in point but
// two bytes remain; that tag is reported failed while the import as a whole succeeds.
TEST_F(SwfImportSounds, ButtonSoundStopsAtANonSoundAndIgnoresUnknownButtons) {
    struct Case {
        const char* what;
        Bytes body;
        bool soundLayer;   // the button gets the event-sound layer
        bool failed;       // the tag is reported failed
    } cases[] = {
        {"a shape id ends the states", Body().U16(5).U16(1).U8(0).U16(3).U8(0).Get(), false, false},
        {"unknown button", Body().U16(77).U16(3).U8(0).Get(), false, false},
        {"the shape is no button", Body().U16(1).U16(3).U8(0).Get(), false, false},
        {"a record past the tag", Body().U16(5).U16(3).U8(0x01).U16(1).Get(), false, true},
        {"up only", Body().U16(5).U16(3).U8(0).Get(), true, false},
    };
    for (const Case& c : cases) {
        Imported m(Movie({{2, Shape(1)}, {14, PcmSound(3)}, {34, Button2(5, 1)}, {17, c.body}, {1, {}}}));
        ASSERT_TRUE(m.parsed) << c.what;
        EXPECT_TRUE(m.imported) << c.what;
        auto* button = dynamic_cast<kepMCObj*>(m.library.FindById(5));
        ASSERT_NE(button, nullptr) << c.what;
        EXPECT_EQ(button->GetMovieClip()->FindLayer("Event sound layer") != nullptr, c.soundLayer) << c.what;
        bool failed = false;
        for (const auto& e : m.report.failed) failed |= e.code == SwfTag::DefineButtonSound;
        EXPECT_EQ(failed, c.failed) << c.what << "\n" << m.report.Describe();
        auto* shape = dynamic_cast<kepMCObj*>(m.library.FindById(1));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetMovieClip()->FindLayer("Event sound layer"), nullptr) << c.what;
    }
}

TEST_F(SwfImportSounds, StreamBlocksBecomeOneSoundPerRunOfFrames) {
    // 16-bit mono PCM at 44 kHz, 100 samples per frame; blocks in frames 0, 1 and 3.
    const Bytes head = Body().U8(0x0E).U8(0x3E).U16(100).Get();
    const Bytes block(200, 0x10);
    Imported m(Movie({{2, Shape(1)}, {26, Place(1, 1)}, {18, head}, {19, block}, {1, {}}, {19, block}, {1, {}}, {1, {}},
                      {19, block}, {1, {}}, {1, {}}}));
    ASSERT_TRUE(m.imported) << m.report.Describe();
    kepLayer* stream = m.Layer("Stream sound layer");
    ASSERT_NE(stream, nullptr);
    std::vector<const kepFrameClip*> withSound;
    for (const auto& c : stream->clips)
        if (c->sound && c->sound->sound != nullptr) withSound.push_back(c.get());
    ASSERT_EQ(withSound.size(), 2u);
    EXPECT_EQ(withSound[0]->start, 0);
    EXPECT_EQ(withSound[0]->length, 2);
    EXPECT_EQ(withSound[1]->start, 3);
    EXPECT_EQ(withSound[1]->length, 1);
    for (const kepFrameClip* c : withSound) {
        EXPECT_EQ(c->sound->hasSound, 2);
        EXPECT_FALSE(c->sound->loop);
        EXPECT_EQ(c->sound->loopCount, 1);
        EXPECT_TRUE(m.library.Contains(c->sound->sound));
        // rfind with position 0 can match just at the start of the name, which makes this a prefix
        // test.
        EXPECT_EQ(c->sound->sound->name.rfind("Symbol ", 0), 0u);
    }
    // The first run holds two frames of samples, the second one.
    EXPECT_EQ(withSound[0]->sound->sound->GetSampleCount(), 200u);
    EXPECT_EQ(withSound[1]->sound->sound->GetSampleCount(), 100u);
    EXPECT_EQ(m.OfType(kepObjSound).size(), 2u);
}

TEST_F(SwfImportSounds, StreamRunsWithoutSoundGiveNoClipAndNoObject) {
    // MP3 stream blocks holding no frames: nothing decodes.
    const Bytes head = Body().U8(0x0E).U8(0x2E).U16(576).U16(0).Get();
    // Each block starts with a sample count of 576 and a seek of 0; the 40 bytes of 0x11 hold no
    // MP3 frame sync, which needs eleven set bits in a row.
    const Bytes junk = Body().U16(576).U16(0).Raw(Bytes(40, 0x11)).Get();
    Imported m(Movie({{2, Shape(1)}, {26, Place(1, 1)}, {18, head}, {19, junk}, {1, {}}, {1, {}}, {19, junk}, {1, {}}}));
    ASSERT_TRUE(m.imported) << m.report.Describe();
    EXPECT_EQ(m.Layer("Stream sound layer"), nullptr);
    EXPECT_TRUE(m.OfType(kepObjSound).empty());
}

TEST_F(SwfImportSounds, StreamSoundInsideASprite) {
    // Tags inside a sprite are written by hand: the 16-bit header is the code shifted left by 6
    // plus the body length, here 4 for the head and 20 for a block of ten samples. This short form
    // holds for lengths below 63.
    const Bytes head = Body().U16(18 << 6 | 4).U8(0x0E).U8(0x3E).U16(10).Get();
    const Bytes block = Body().U16(19 << 6 | 20).Raw(Bytes(20, 0)).Get();
    // Code 1 with length 0 is 0x0040, stored low byte first.
    const Bytes showFrame = {0x40, 0x00};
    const Bytes sprite = Body().U16(7).U16(2).Raw(head).Raw(block).Raw(showFrame).Raw(block).Raw(showFrame).U16(0).Get();
    Imported m(Movie({{39, sprite}, {1, {}}}));
    ASSERT_TRUE(m.imported) << m.report.Describe();
    auto* symbol = dynamic_cast<kepMCObj*>(m.library.FindById(7));
    ASSERT_NE(symbol, nullptr);
    kepLayer* stream = symbol->GetMovieClip()->FindLayer("Stream sound layer");
    ASSERT_NE(stream, nullptr);
    // Both frames have a block, so one clip spans them and holds 2 * 10 = 20 samples.
    ASSERT_EQ(stream->clips.size(), 1u);
    EXPECT_EQ(stream->clips[0]->length, 2);
    ASSERT_NE(stream->clips[0]->sound, nullptr);
    EXPECT_EQ(stream->clips[0]->sound->sound->GetSampleCount(), 20u);
}
