// The document file: header versions and properties against an independent byte builder, bodies
// of several model versions, size and magic checks, truncation and bit-flip sweeps, and the
// flattening of layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/image_fixtures.h"
#include "app/document/documentfile.h"
#include "app_fakes.h"
#include "geometry/morphshape.h"
#include "geometry/planarshape.h"
#include "model/binstream.h"
#include "model/image.h"
#include "model/layernames.h"
#include "model/sound.h"
#include "model/video.h"
#include "text/text.h"
#include "tests/support/planarize_layout_tags.h"
#include "timeline/timeline.h"

using namespace apptest;
using timelinetest::Translate;

namespace {

std::unique_ptr<kepShape> Square(int32_t x, int32_t y, int32_t size) {
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(0, 128, 255, 255);
    s->MakeRect(RECT{x, y, x + size, y + size}, std::move(fill), nullptr);
    return s;
}

std::vector<uint8_t> Save(const DocSettings& settings, kepLibrary& library) {
    oBinStream out;
    WriteDocumentFile(out, settings, library);
    return out.ToVector();
}

// Reads, expecting success, and returns the bytes of the next save.
std::vector<uint8_t> OpenAndSave(const std::vector<uint8_t>& file, DocumentReadResult* keep = nullptr) {
    DocumentReadResult r = ReadDocumentBytes(file.data(), file.size(), false);
    EXPECT_TRUE(r.ok()) << r.detail;
    if (!r.ok()) return {};
    auto bytes = Save(*r.settings, *r.library);
    if (keep) *keep = std::move(r);
    return bytes;
}

// The body of an old document converted by the timeline's reader and writer (their own tests
// hold the layouts); this file checks the header and the document around it.
std::vector<uint8_t> CurrentBodyOf(const std::vector<uint8_t>& body, uint8_t major, uint8_t minor) {
    kepLibrary lib;
    kepScene scene;
    iBinStream in(&lib);
    in.SetBuffer(static_cast<uint32_t>(body.size()), body.data());
    std::string error;
    EXPECT_TRUE(ReadDocument(in, major, minor, lib, scene, &error)) << error;
    oBinStream out;
    WriteDocument(out, lib, scene);
    return out.ToVector();
}

// A tiny 8-bit mono WAV file, written byte by byte.
std::vector<uint8_t> TinyWav() {
    Bytes w;
    const uint8_t samples[] = {128, 180, 220, 180, 128, 76, 36, 76};
    w.u8('R').u8('I').u8('F').u8('F').u32(36 + sizeof samples).u8('W').u8('A').u8('V').u8('E');
    w.u8('f').u8('m').u8('t').u8(' ').u32(16).u16(1).u16(1).u32(8000).u32(8000).u16(1).u16(8);
    w.u8('d').u8('a').u8('t').u8('a').u32(sizeof samples);
    for (uint8_t v : samples) w.u8(v);
    return w.b;
}

// A current-format body with every kind of object a document of this program holds: a picture,
// a sound, a video with a sound of its own, a system font with an edit text in it (when DejaVu
// Sans is installed), a shape clip, a button, a movie-clip symbol and a group (each clip placing
// the shape clip); the placeable ones are placed in a one-layer scene, the sound by the frame.
std::vector<uint8_t> EveryKindBody(bool withText = true) {
    kepLibrary lib;
    const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    auto image = std::make_unique<kepImage>();
    image->name = "Picture 1";
    image->SetData(test_images::EncodePng(pixels, 2, 2, PNG_FORMAT_RGB), kepImage::kPng);
    kepObj* picture = lib.Add(std::move(image));
    auto sound = std::make_unique<kepSound>();
    EXPECT_TRUE(sound->SetData(TinyWav()));
    sound->name = "Sound 1";
    kepSound* placedSound = lib.Add(std::move(sound));
    auto* shapeClip = lib.Add(std::make_unique<kepMCObj>(Square(0, 0, 200)));
    // A video of two frames with a sound of its own.
    auto clipVideo = std::make_unique<kepVideo>();
    clipVideo->name = "Video 1";
    clipVideo->format = 2;
    clipVideo->width = 32;
    clipVideo->height = 24;
    clipVideo->streamValue = 2;
    clipVideo->streamFlags = 1;
    clipVideo->frames = {{0x00, 0x84, 0x01, 0x02}, {0x00, 0x85, 0x7F}};
    auto videoSound = std::make_unique<kepSound>();
    EXPECT_TRUE(videoSound->SetData(TinyWav()));
    auto videoSoundInstance = std::make_unique<kepSoundInstance>(videoSound.get());
    clipVideo->SetSound(std::move(videoSound), std::move(videoSoundInstance));
    kepObj* video = lib.Add(std::move(clipVideo));
    std::vector<kepObj*> placed{picture, shapeClip, video};
    if (kepFont* font = withText && std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
                            ? lib.GetFont(u"DejaVu Sans", false, false)
                            : nullptr) {
        kepText* text = lib.Add(std::make_unique<kepText>());
        text->textType = kepTextEdit;
        text->editInfo.font = font;
        text->editInfo.height = 480;
        text->editInfo.initialText = u"Logo";
        text->bounds = RECT{0, 0, 4000, 1000};
        text->UpdateLayout();
        text->UpdateRecords();
        placed.push_back(text);
    }
    for (uint32_t type : {0x203u, 0x600u, 0x603u}) {
        auto obj = std::make_unique<kepMCObj>(type);
        obj->symbol = type == 0x600 ? "linked" : "";
        obj->GetMovieClip()->layers[0]->clips[0]->AddInstance(shapeClip, Translate(20, 20), kepCxform(), 0, nullptr);
        placed.push_back(lib.Add(std::move(obj)));
    }
    kepScene scene;
    scene.name = "Scene 1";
    std::string name;
    scene.NewLayerName(name);
    scene.AddLayer(std::make_unique<kepLayer>(name, 2));
    int32_t x = 0;
    for (kepObj* obj : placed) scene.layers[0]->clips[0]->AddInstance(obj, Translate(x += 300, 40), kepCxform(), 0, nullptr);
    scene.layers[0]->clips[0]->sound = std::make_unique<kepSoundInstance>(placedSound);
    scene.SetCurrentLayerIndex(0);
    oBinStream out;
    WriteDocument(out, lib, scene);
    // Drawings made in memory list their style changes as they were built; the bytes a read
    // document writes are the settled form.
    return CurrentBodyOf(out.ToVector(), kDocVersionMajor, kDocVersionMinor);
}

std::vector<uint8_t> ReadSeed(const char* name) {
    std::ifstream f(std::filesystem::path(PLINDORIA_SOURCE_DIR) / "fuzz" / "corpus" / "scene" / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A 2.90 body (bare ids, the legacy library section): a shape clip, a button and a symbol placing
// it, a symbol placing that symbol; the scene places the button.
std::vector<uint8_t> Body290() {
    auto clip = [](uint16_t start, uint16_t length, uint16_t id, int32_t tx) {
        return Bytes().frameClip290(start, length, id, tx).b;
    };
    Bytes doc;
    doc.u32(0).u32(0).u32(0).u32(4);
    doc.u16(0x201).baseRecord260(1).movieClip260({clip(0, 1, 0, 0)});
    doc.u16(0x203).baseRecord260(2).movieClip260({clip(0, 4, 1, 5)});
    doc.u16(0x600).baseRecord260(3).movieClip260({clip(0, 1, 1, 6)}).str("S");
    doc.u16(0x600).baseRecord260(4).movieClip260({clip(0, 1, 3, 7)}).str("");
    doc.str("Scene 1").movieClip260({clip(0, 3, 2, 20)});
    return doc.b;
}

// A 1.62 body, byte by byte: the legacy library of bare ids with the old object record, a shape
// clip as the old shape list (a 200-twip square, fill 1 solid), a button and a symbol placing it,
// a group placing the symbol (the old symbol record's group flag); the scene places the button,
// the symbol and the group, each key as one individual character (no sharing flag before 2.2).
std::vector<uint8_t> Body162() {
    const auto base = [](Bytes& b, uint16_t id, const std::string& name) {
        b.u16(id).block({}).str(name).identityMatrix().identityCxform();
        b.i32(0).i32(0).i32(0).i32(0).u8(0);        // bounds, linkage kind
        b.u16(0).u16(0).u16(0).u16(0).u16(0);       // ignored, source tag, three ignored
        b.str("").str("");                          // linkage identifier, import address
    };
    const auto frameClip = [](uint16_t length, const std::vector<std::pair<uint16_t, int32_t>>& placed) {
        Bytes c;
        c.u32(0x100).u16(0).u16(length).u32(uint32_t(placed.size()));
        for (const auto& [id, tx] : placed) {
            c.u16(id).u16(0).str("").u16(0).u8(0).i32(0).i32(0).i32(0).u32(0x80FFFFFF);
            c.u32(1).f32(1).f32(0).f32(0).f32(1).i32(tx).i32(40).identityCxform().u16(0);
        }
        c.str("").u8(2).noSound().motionDefaults();
        return c.b;
    };
    Bytes doc;
    doc.u32(4).u32(0).u32(0).u32(4);  // symbol counter 4, two counters, four objects
    doc.u16(0x201);
    base(doc, 1, "Square");
    doc.u32(1).i32(1).u8(0).u8(128).u8(255).u8(255).u32(0);  // one solid fill, no lines
    doc.u32(5);
    doc.i32(1).u32(0).u32(0).u32(0).u32(1).u32(1).i32(0).i32(0).u32(0).u32(1).u32(0).u32(0).u32(0);
    doc.i32(2).i32(200).i32(0).i32(2).i32(0).i32(200).i32(2).i32(-200).i32(0).i32(2).i32(0).i32(-200);
    doc.u8(0);
    doc.u16(0x203);
    base(doc, 2, "Button");
    doc.u8(0).movieClip260({frameClip(4, {{1, 5}})});
    doc.u16(0x600);
    base(doc, 3, "Symbol");
    doc.movieClip260({frameClip(1, {{1, 6}})}).str("S").u8(0).u8(0);
    doc.u16(0x600);
    base(doc, 4, "Group");
    doc.movieClip260({frameClip(1, {{3, 7}})}).str("").u8(1).u8(0);
    doc.str("Scene 1").movieClip260({frameClip(3, {{2, 100}, {3, 400}, {4, 700}})});
    return doc.b;
}

// The 3.2 form of a document body, byte by byte, as a save writes it. The library is a run of
// reference records: a new object is marker 0, its stream id, 0, its type and its record; a later
// mention is marker 0xFF, the id, 0.
namespace built32 {

struct Placed {
    uint32_t id;
    int32_t tx;
    int32_t centre;  // the key's transform origin, (centre, centre)
    int32_t ty = 40;
    std::string name = "";
};

// A new object's reference and base record (no blob, identity transforms, no linkage strings).
void Object(Bytes& b, uint32_t id, uint16_t type, const std::string& name, const RECT& bounds, bool exportFirst) {
    b.u8(0).u32(id).u32(0).u16(type);
    b.u16(uint16_t(id)).block({}).str(name).identityMatrix().identityCxform();
    b.i32(bounds.left).i32(bounds.top).i32(bounds.right).i32(bounds.bottom).u8(0);  // bounds, linkage kind
    b.u16(0).u8(exportFirst ? 1 : 0).u8(0).str("").str("").str("").str("");  // tag, export, class flag, strings
    b.u8(0).i32(0).i32(0).i32(0).i32(0);                                    // no scaling grid
}

// A frame clip from frame 0 placing objects already written, each at (tx, ty); a drawing when
// `shape` writes one.
void Clip(Bytes& b, uint16_t length, const std::vector<Placed>& placed, const std::function<void(Bytes&)>& shape = {}) {
    b.u32(0x100).u16(0).u16(length).u32(uint32_t(placed.size()));
    for (const Placed& k : placed) {
        b.u8(0xFF).u32(k.id).u32(0);
        b.u16(0).str(k.name).u16(0).u8(0).i32(k.centre).i32(k.centre).i32(0).u32(0x80FFFFFF);
        b.u16(0).f32(1).f32(0).f32(0).f32(1).i32(k.tx).i32(k.ty).identityCxform().u32(0);
    }
    b.str("").u8(2).noSound().motionDefaults();
    b.u32(0).u32(0);  // no hints, no image-tween points
    if (shape) {
        b.u8(1);
        shape(b);
        b.i32(0);  // no attached parts
    } else {
        b.u8(0);
    }
}

// A movie clip of one layer holding one clip record.
void MovieClip(Bytes& b, uint32_t layerNumber, const std::string& layerName, int32_t layerCounter,
               const std::function<void(Bytes&)>& clip) {
    b.u32(1).u32(layerNumber).str(layerName).u8(1).u8(0).u8(0).u8(0).u32(1);
    clip(b);
    b.u32(0);  // layer guide paths
    b.i32(0).i32(0).i32(layerCounter).u32(0).u8(0).u32(0).u32(0);
}

// A 200-twip square filled with fill 1, (0, 128, 255), its edges from `records`.
std::function<void(Bytes&)> Square(std::function<void(Bytes&)> records) {
    return [records](Bytes& b) {
        b.u32(1).i32(1).u8(0).u8(128).u8(255).u8(255).u32(0);  // one solid fill, no lines
        records(b);
    };
}

}  // namespace built32

// A 3.2 body of a shape clip (a 200-twip square), a button and a symbol placing it, a group
// placing the symbol and a video of one frame; the scene places the button, the group and the
// video.
std::vector<uint8_t> Body32Built() {
    using namespace built32;
    Bytes doc;
    doc.u32(5).u32(0).u32(0).u32(5);
    Object(doc, 1, 0x201, "Square", RECT{0, 0, 200, 200}, false);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) {
        Clip(b, 1, {}, Square([](Bytes& r) {
            r.u32(5).u32(1).u32(kStyleMoveTo | kStyleFill1).i32(200).i32(0).u16(1);
            r.u32(2).i32(0).i32(200).u32(2).i32(-200).i32(0).u32(2).i32(0).i32(-200).u32(2).i32(200).i32(0);
        }));
    });
    Object(doc, 2, 0x203, "Button", RECT{20, 40, 220, 240}, false);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 1, {{1, 20, 100}}); });
    Object(doc, 3, 0x600, "Symbol", RECT{20, 40, 220, 240}, false);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 1, {{1, 20, 100}}); });
    doc.str("S");
    Object(doc, 4, 0x603, "Group", RECT{40, 80, 240, 280}, false);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 1, {{3, 20, 130}}); });
    doc.str("");
    Object(doc, 5, 0x105, "Video", RECT{0, 0, 640, 480}, false);
    doc.u32(2).u16(32).u16(24).u16(1).u8(0).u32(1).block({0x00, 0x84, 0x01}).i32(0);
    doc.str("Scene 1");
    MovieClip(doc, 1, "Layer 1", 1,
              [](Bytes& b) { Clip(b, 1, {{2, 300, 120}, {4, 600, 160}, {5, 900, 320}}); });
    return doc.b;
}

// What Body162 becomes in the current form: old objects export in the first frame, the old shape
// list becomes a one-layer clip ("Layer", number 0, no layer counter) whose square starts at the
// pen (no move), every key keeps its first character's matrix and an origin of (0, 0).
std::vector<uint8_t> Body162As32() {
    using namespace built32;
    Bytes doc;
    doc.u32(4).u32(0).u32(0).u32(4);
    Object(doc, 1, 0x201, "Square", RECT{0, 0, 0, 0}, true);
    MovieClip(doc, 0, "Layer", 0, [](Bytes& b) {
        Clip(b, 1, {}, Square([](Bytes& r) {
            r.u32(5).u32(1).u32(kStyleFill1).u16(1);
            r.u32(2).i32(200).i32(0).u32(2).i32(0).i32(200).u32(2).i32(-200).i32(0).u32(2).i32(0).i32(-200);
        }));
    });
    Object(doc, 2, 0x203, "Button", RECT{0, 0, 0, 0}, true);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 4, {{1, 5, 0}}); });
    Object(doc, 3, 0x600, "Symbol", RECT{0, 0, 0, 0}, true);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 1, {{1, 6, 0}}); });
    doc.str("S");
    Object(doc, 4, 0x603, "Group", RECT{0, 0, 0, 0}, true);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 1, {{3, 7, 0}}); });
    doc.str("");
    doc.str("Scene 1");
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 3, {{2, 100, 0}, {3, 400, 0}, {4, 700, 0}}); });
    return doc.b;
}

// What Body290 becomes in the current form: every key named "k", at (tx, 0), origin (0, 0).
std::vector<uint8_t> Body290As32() {
    using namespace built32;
    Bytes doc;
    doc.u32(0).u32(0).u32(0).u32(4);
    Object(doc, 1, 0x201, "", RECT{0, 0, 0, 0}, true);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 1, {}); });
    Object(doc, 2, 0x203, "", RECT{0, 0, 0, 0}, true);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 4, {{1, 5, 0, 0, "k"}}); });
    Object(doc, 3, 0x600, "", RECT{0, 0, 0, 0}, true);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 1, {{1, 6, 0, 0, "k"}}); });
    doc.str("S");
    Object(doc, 4, 0x600, "", RECT{0, 0, 0, 0}, true);
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 1, {{3, 7, 0, 0, "k"}}); });
    doc.str("");
    doc.str("Scene 1");
    MovieClip(doc, 1, "Layer 1", 1, [](Bytes& b) { Clip(b, 3, {{2, 20, 0, 0, "k"}}); });
    return doc.b;
}

class DocumentFile : public ::testing::Test {
protected:
    AppEnvironment env;
};

}  // namespace

TEST_F(DocumentFile, HeadersOfEveryFileVersionSaveAsTheCurrentOne) {
    const double nan = [] {
        const uint64_t bits = 0x7FF8000000C0FFEEull;  // a quiet NaN with a payload
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }();
    // Unordered, with a repeated key (the last value wins), NaN, -0.0, a Windows-1252 key and a
    // key only the wide form holds.
    const std::vector<RawProperty> stored = {
        {"zeta", {}, 1.5},    {"alpha", {}, 2.0}, {"nan", {}, nan},          {"alpha", {}, 3.0},
        {"neg", {}, -0.0},    {"Caf\xE9", {}, 4.25}, {"", u"\u65E5\u672C", 7.0},
    };
    // The same map as the writer gives it: UTF-8 byte order ("Café" 43, "alpha" 61, ..., CJK E6).
    const std::vector<RawProperty> canonical = {
        {"Caf\xE9", {}, 4.25}, {"alpha", {}, 3.0}, {"nan", {}, nan},
        {"neg", {}, -0.0},     {"zeta", {}, 1.5},  {"", u"\u65E5\u672C", 7.0},
    };
    const std::vector<uint8_t> body = EmptyBody();
    const std::vector<uint8_t> expected = Concat(Header(2, 3, 2, 640, 480, 0x00336699, canonical).b, body);
    struct Case {
        uint8_t fileVersion;
        bool withProperties;
    };
    for (const Case c : {Case{2, true}, Case{1, false}, Case{0, false}, Case{255, false}}) {
        SCOPED_TRACE(int(c.fileVersion));
        const auto file = Concat(Header(c.fileVersion, 3, 2, 640, 480, 0x00336699, stored).b, body);
        DocumentReadResult r;
        const auto saved = OpenAndSave(file, &r);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.fileVersion, c.fileVersion);
        EXPECT_EQ(r.settings->canvasWidth, 640);
        EXPECT_EQ(r.settings->canvasHeight, 480);
        EXPECT_EQ(r.settings->background, 0x00336699);
        if (!c.withProperties) {
            // Without a map the library follows the colour directly; nothing is carried.
            EXPECT_TRUE(r.settings->properties.empty());
            EXPECT_EQ(saved, Concat(Header(2, 3, 2, 640, 480, 0x00336699, {}).b, body));
            continue;
        }
        const auto& p = r.settings->properties;
        ASSERT_EQ(p.size(), 6u);
        EXPECT_EQ(p.at("alpha"), 3.0);
        EXPECT_EQ(p.at("Caf\xC3\xA9"), 4.25);
        EXPECT_EQ(p.at("\xE6\x97\xA5\xE6\x9C\xAC"), 7.0);
        EXPECT_TRUE(std::signbit(p.at("neg")));
        uint64_t bits;
        std::memcpy(&bits, &p.at("nan"), 8);
        EXPECT_EQ(bits, 0x7FF8000000C0FFEEull);
        EXPECT_EQ(saved, expected);
        EXPECT_EQ(OpenAndSave(saved), saved);
    }
}

TEST_F(DocumentFile, BodiesOfEveryModelVersionSaveInTheCurrentFormat) {
    struct Case {
        const char* name;
        uint8_t major, minor;
        std::vector<uint8_t> body;
    };
    std::vector<Case> cases;
    cases.push_back({"3.2 every kind", 3, 2, EveryKindBody()});
    cases.push_back({"2.90 clips", 2, 90, Body290()});
    cases.push_back({"1.62 clips", 1, 62, Body162()});
    cases.push_back({"built 3.2 clips", 3, 2, Body32Built()});
    for (const char* seed : {"v2_60.bin", "v1_0.bin"}) {
        const auto bytes = ReadSeed(seed);
        ASSERT_GT(bytes.size(), 2u) << seed;
        cases.push_back({seed, bytes[0], bytes[1], std::vector<uint8_t>(bytes.begin() + 2, bytes.end())});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Concat(Header(1, c.major, c.minor, 300, 200, -1).b, c.body);
        DocumentReadResult r;
        const auto saved = OpenAndSave(file, &r);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.versionMajor, c.major);
        EXPECT_EQ(r.versionMinor, c.minor);
        ASSERT_EQ(r.settings->scene->layers.size(), 1u);
        // A one-layer body comes back as the timeline writes it; a document's keys all land in
        // one layer.
        kepScene& scene = *r.settings->scene;
        if (c.major == 3 && c.name[0] == '3') {
            EXPECT_EQ(saved, Concat(Header(2, 3, 2, 300, 200, -1).b, c.body));
            const bool withText = r.library->GetCount() == 9;
            EXPECT_EQ(scene.layers[0]->clips[0]->keys.size(), withText ? 7u : 6u);
            EXPECT_EQ(r.library->GetCount(), withText ? 9u : 7u);
            const auto* video = dynamic_cast<const kepVideo*>(r.library->GetAt(3));
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(video->frames.size(), 2u);
            EXPECT_NE(video->GetSound(), nullptr);
            ASSERT_NE(scene.layers[0]->clips[0]->sound, nullptr);
            EXPECT_EQ(scene.layers[0]->clips[0]->sound->sound, r.library->GetAt(1));
        }
        if (c.minor == 90) {
            EXPECT_EQ(saved, Concat(Header(2, 3, 2, 300, 200, -1).b, Body290As32()));
        }
        if (c.name[0] == 'b') {
            // Byte for byte what the builder made.
            EXPECT_EQ(saved, Concat(Header(2, 3, 2, 300, 200, -1).b, c.body));
            ASSERT_EQ(r.library->GetCount(), 5u);
            EXPECT_EQ(r.library->GetAt(3)->GetType(), kepObjGroup);
            EXPECT_EQ(r.library->GetAt(4)->GetType(), kepObjVideo);
            EXPECT_EQ(scene.layers[0]->clips[0]->keys.size(), 3u);
        }
        if (c.minor == 62) {
            EXPECT_EQ(saved, Concat(Header(2, 3, 2, 300, 200, -1).b, Body162As32()));
            ASSERT_EQ(r.library->GetCount(), 4u);
            EXPECT_EQ(r.library->GetAt(0)->GetType(), kepObjShapeClip);
            EXPECT_EQ(r.library->GetAt(1)->GetType(), kepObjButton);
            EXPECT_EQ(r.library->GetAt(2)->GetType(), kepObjSymbol);
            EXPECT_EQ(r.library->GetAt(3)->GetType(), kepObjGroup);
            EXPECT_EQ(r.library->GetAt(3)->name, "Group");
            const auto& keys = scene.layers[0]->clips[0]->keys;
            ASSERT_EQ(keys.size(), 3u);
            EXPECT_EQ(keys[1]->GetObject(), r.library->GetAt(2));
            EXPECT_EQ(keys[2]->matrix.TranslateX, 700);
            RECT b{};
            r.library->GetAt(0)->GetBounds(&b);
            EXPECT_EQ(b.right - b.left, 200);
        }
        EXPECT_EQ(OpenAndSave(saved), saved);
    }
}

TEST_F(DocumentFile, SizeAndMagicChecks) {
    const auto body = EmptyBody();
    auto withMagic = [&](const std::vector<uint8_t>& magicField) {
        Bytes b;
        b.raw(magicField).u8(2).u8(3).u8(2).i32(550).i32(400).i32(-1).i32(0);
        return Concat(b.b, body);
    };
    auto narrow = [](const std::string& s) { return Bytes().str(s).b; };
    Bytes wide;
    wide.u32(0xFFFFFFFFu).u32(9);
    for (char c : std::string("Plindoria")) wide.u16(static_cast<uint8_t>(c));
    Bytes huge;
    huge.u32(0xFFFFFFFFu).u32(0xFFFFFFFFu);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        DocumentReadError expected;
    };
    const auto good = withMagic(narrow("Plindoria"));
    const std::vector<Case> cases = {
        {"22 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 22), DocumentReadError::kTooShort},
        {"empty", {}, DocumentReadError::kTooShort},
        {"23 bytes, good magic", std::vector<uint8_t>(good.begin(), good.begin() + 23), DocumentReadError::kDamaged},
        {"one longer", withMagic(narrow("PlindoriaX")), DocumentReadError::kBadMagic},
        {"one shorter", withMagic(narrow("Plindori")), DocumentReadError::kBadMagic},
        {"other case", withMagic(narrow("plindoria")), DocumentReadError::kBadMagic},
        {"with a NUL", withMagic(narrow(std::string("Plindoria\0", 10))), DocumentReadError::kBadMagic},
        {"length 0xFFFFFFFF", withMagic(huge.b), DocumentReadError::kBadMagic},
        {"length past the end", withMagic(Bytes().u32(0x7FFFFFF0u).b), DocumentReadError::kBadMagic},
        {"wide form", withMagic(wide.b), DocumentReadError::kNone},
        {"good", good, DocumentReadError::kNone},
    };
    for (const Case& c : cases) {
        const DocumentReadResult r = ReadDocumentBytes(c.file.data(), c.file.size(), false);
        EXPECT_EQ(r.error, c.expected) << c.name << ": " << r.detail;
        EXPECT_EQ(r.ok(), r.library != nullptr) << c.name;
    }
}

TEST_F(DocumentFile, CountsAndSizesAreBoundedByTheInput) {
    const auto body = EmptyBody();
    // A property count of 2^31 - 1 with a few bytes behind it is refused at once.
    Bytes header;
    header.str("Plindoria").u8(2).u8(3).u8(2).i32(550).i32(400).i32(-1).i32(0x7FFFFFFF);
    DocumentReadResult r = ReadDocumentBytes(Concat(header.b, body).data(), header.b.size() + body.size(), false);
    EXPECT_EQ(r.error, DocumentReadError::kDamaged);
    // Negative and zero counts read nothing.
    for (int32_t count : {0, -1, INT32_MIN}) {
        Bytes h;
        h.str("Plindoria").u8(2).u8(3).u8(2).i32(550).i32(400).i32(-1).i32(count);
        const auto file = Concat(h.b, body);
        r = ReadDocumentBytes(file.data(), file.size(), false);
        ASSERT_TRUE(r.ok()) << count;
        EXPECT_TRUE(r.settings->properties.empty());
    }
    // Stage sizes are clamped to what the editor takes; sizes inside come back unchanged.
    struct Size {
        int32_t stored, read;
    };
    for (const Size s : {Size{0, 10}, Size{-5, 10}, Size{9, 10}, Size{10, 10}, Size{2880, 2880}, Size{2881, 2880},
                         Size{INT32_MAX, 2880}, Size{INT32_MIN, 10}, Size{777, 777}}) {
        const auto file = Concat(Header(1, 3, 2, s.stored, s.stored, 0).b, body);
        r = ReadDocumentBytes(file.data(), file.size(), false);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.settings->canvasWidth, s.read) << s.stored;
        EXPECT_EQ(r.settings->canvasHeight, s.read) << s.stored;
    }
}

TEST_F(DocumentFile, EveryTruncationIsRefusedAndBitFlipsNeverCrash) {
    // Without the text: reading a system font loads it from disk, too slow for a sweep. The text's
    // record is cut at every seventh byte below.
    const auto file = Concat(Header(2, 3, 2, 550, 400, -1, {{"k", {}, 1.0}}).b, EveryKindBody(false));
    for (size_t n = 0; n < file.size(); ++n) {
        const DocumentReadResult r = ReadDocumentBytes(file.data(), n, false);
        ASSERT_FALSE(r.ok()) << "prefix of " << n << " bytes";
        ASSERT_EQ(r.library, nullptr);
    }
    const auto withText = Concat(Header(1, 3, 2, 550, 400, -1).b, EveryKindBody(true));
    for (size_t n = file.size() / 2; n < withText.size(); n += 7)
        ASSERT_FALSE(ReadDocumentBytes(withText.data(), n, false).ok()) << "prefix of " << n << " bytes";
    // A flipped bit either gives a document that saves and reads back, or a refusal. Every bit of
    // the header and the first objects, then one bit in every third byte (its position rotating).
    size_t refused = 0;
    std::vector<uint8_t> flipped = file;
    for (size_t bit = 0; bit < file.size() * 8; bit += (bit < 384 * 8 ? 1 : 23)) {
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        DocumentReadResult r = ReadDocumentBytes(flipped.data(), flipped.size(), bit % 2 == 0);
        if (r.ok()) {
            const auto saved = Save(*r.settings, *r.library);
            ASSERT_TRUE(ReadDocumentBytes(saved.data(), saved.size(), false).ok()) << "bit " << bit;
        } else {
            ++refused;
            EXPECT_EQ(r.settings, nullptr);
        }
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    EXPECT_GT(refused, 0u);
}

namespace {

// A three-layer scene: layer 0 (top) holds key A with a drawing, an action and a sound, layer 1
// key B, layer 2 (last) two clips with keys C0 and C1 and a drawing of its own.
struct ThreeLayers {
    kepLibrary lib;
    kepScene scene;
    kepObj* a;
    kepObj* b;
    kepObj* c0;
    kepObj* c1;

    ThreeLayers() {
        auto obj = [&](int32_t size) { return lib.Add(std::make_unique<kepMCObj>(Square(0, 0, size))); };
        a = obj(10);
        b = obj(20);
        c0 = obj(30);
        c1 = obj(40);
        scene.name = "Scene 1";
        for (int i = 0; i < 3; ++i) {
            std::string name;
            scene.NewLayerName(name);
            scene.AddLayer(std::make_unique<kepLayer>(name, 2));
        }
        kepFrameClip* top = scene.layers[0]->clips[0].get();
        top->AddInstance(a, Translate(1, 1), kepCxform(), 0, nullptr);
        top->SetShape(Square(500, 500, 50));
        top->action = std::make_unique<kepAction>();
        scene.layers[1]->clips[0]->AddInstance(b, Translate(2, 2), kepCxform(), 0, nullptr);
        kepLayer& last = *scene.layers[2];
        last.SplitFrameClip(1);
        last.clips[0]->AddInstance(c0, Translate(3, 3), kepCxform(), 0, nullptr);
        last.clips[0]->SetShape(Square(700, 0, 5));
        last.clips[1]->AddInstance(c1, Translate(4, 4), kepCxform(), 0, nullptr);
        scene.SetCurrentLayerIndex(2);
    }

    // The scene written as a document file and opened again.
    DocumentReadResult Opened() {
        oBinStream out;
        WriteDocument(out, lib, scene);
        const auto file = Concat(Header(2, 3, 2, 550, 400, -1).b, out.ToVector());
        return ReadDocumentBytes(file.data(), file.size(), false);
    }
};

}  // namespace

TEST_F(DocumentFile, ThreeLayersBecomeOneWithTheFirstLayersKeysLastAndDrawingsKept) {
    ThreeLayers d;
    DocumentReadResult r = d.Opened();
    ASSERT_TRUE(r.ok()) << r.detail;
    kepScene& scene = *r.settings->scene;
    ASSERT_EQ(scene.layers.size(), 1u);
    EXPECT_EQ(scene.GetCurrentLayerIndex(), 0);
    EXPECT_TRUE(scene.layers[0]->current);
    ASSERT_EQ(scene.layers[0]->clips.size(), 2u);
    kepFrameClip& target = *scene.layers[0]->clips[0];
    // Read objects keep their library order; the drawings became new shape clips: the last
    // layer's, which the other layers' keys now cover, and the top layer's.
    ASSERT_EQ(r.library->GetCount(), 6u);
    auto bounds = [](kepObj* o) {
        RECT rc{};
        o->GetBounds(&rc);
        return rc.right - rc.left;
    };
    // Bottom to top as the stage drew frame 0: the last layer's key and drawing, B, then A under
    // its drawing.
    ASSERT_EQ(target.keys.size(), 5u);
    const int32_t expectedSizes[] = {30, 5, 20, 10, 50};  // C0, C's drawing, B, A, A's drawing
    for (size_t i = 0; i < 5; ++i) {
        kepObj* o = target.keys[i]->GetObject();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetType(), kepObjShapeClip) << i;
        EXPECT_EQ(bounds(o), expectedSizes[i] * 1) << i;
        EXPECT_EQ(target.keys[i]->clip, &target) << i;
    }
    // The drawings sit where they were drawn: the new clip objects are placed without a move.
    EXPECT_EQ(target.keys[1]->matrix.TranslateX, 0);
    EXPECT_EQ(target.keys[4]->matrix.TranslateX, 0);
    EXPECT_EQ(r.library->GetAt(4), target.keys[1]->GetObject());
    EXPECT_EQ(r.library->GetAt(5), target.keys[4]->GetObject());
    EXPECT_EQ(target.keys[3]->matrix.TranslateX, 1);
    EXPECT_TRUE(target.IsShapeEmpty());
    // C1, shown only in frame 1, stays in its clip; actions of removed layers are gone with them.
    ASSERT_EQ(scene.layers[0]->clips[1]->keys.size(), 1u);
    EXPECT_EQ(scene.layers[0]->clips[1]->keys[0]->GetObject(), r.library->GetAt(3));
    EXPECT_EQ(target.action, nullptr);
    // The flattened document saves and reads back unchanged.
    const auto saved = Save(*r.settings, *r.library);
    EXPECT_EQ(OpenAndSave(saved), saved);
}

// Hidden layers drew nothing and bring nothing onto the stage: their keys of frame 0 go (the objects
// stay in the library) and their drawings become shape clips placed nowhere, the last layer's own
// clip included when it is the hidden one. The layer left is shown and unlocked, whatever the last
// layer was; a locked layer's keys come over as they were drawn.
TEST_F(DocumentFile, HiddenLayersBringNothingOntoTheStageAndTheLayerLeftIsShownAndUnlocked) {
    struct Case {
        const char* name;
        std::array<bool, 3> hidden;  // top, middle, last
        bool lastLocked;
        std::vector<int32_t> sizes;  // the target's keys, bottom to top, by their objects' widths
        size_t unplaced;             // library objects no key places
    };
    const Case cases[] = {
        {"all shown", {false, false, false}, false, {30, 5, 20, 10, 50}, 0},
        {"last hidden", {false, false, true}, false, {20, 10, 50}, 2},  // C0 and C's drawing
        {"middle hidden", {false, true, false}, false, {30, 5, 10, 50}, 1},  // B
        {"top hidden", {true, false, false}, false, {30, 5, 20}, 2},  // A and A's drawing
        {"all hidden", {true, true, true}, false, {}, 5},
        {"last locked", {false, false, false}, true, {30, 5, 20, 10, 50}, 0},
        {"last locked and hidden", {false, false, true}, true, {20, 10, 50}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeLayers d;
        for (size_t i = 0; i < 3; ++i) d.scene.layers[i]->visible = !c.hidden[i];
        d.scene.layers[2]->faded = c.lastLocked;
        DocumentReadResult r = d.Opened();
        ASSERT_TRUE(r.ok()) << r.detail;
        kepScene& scene = *r.settings->scene;
        ASSERT_EQ(scene.layers.size(), 1u);
        kepLayer& layer = *scene.layers[0];
        EXPECT_TRUE(layer.visible);
        EXPECT_FALSE(layer.faded);
        ASSERT_EQ(layer.clips.size(), 2u);
        kepFrameClip& target = *layer.clips[0];
        EXPECT_TRUE(target.IsShapeEmpty());
        std::vector<int32_t> sizes;
        std::vector<const kepObj*> placed;
        for (const auto& key : target.keys) {
            RECT rc{};
            key->GetObject()->GetBounds(&rc);
            sizes.push_back(rc.right - rc.left);
            placed.push_back(key->GetObject());
            EXPECT_EQ(key->clip, &target);
        }
        EXPECT_EQ(sizes, c.sizes);
        // C1, shown only in frame 1, stays in its clip.
        ASSERT_EQ(layer.clips[1]->keys.size(), 1u);
        placed.push_back(layer.clips[1]->keys[0]->GetObject());
        // No object is lost: the four read ones and the two drawings, placed or not.
        ASSERT_EQ(r.library->GetCount(), 6u);
        size_t unplaced = 0;
        for (const auto& obj : r.library->GetObjects())
            if (std::find(placed.begin(), placed.end(), obj.get()) == placed.end()) ++unplaced;
        EXPECT_EQ(unplaced, c.unplaced);
        // The frame draws as many characters, over the same area, as the file's shown layers drew,
        // each one selectable.
        kepCharacterList before;
        d.scene.CollectCharacters(before, kepFrameRange{});
        kepCharacterList after;
        scene.CollectCharacters(after, kepFrameRange{});
        EXPECT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) EXPECT_FALSE(after[i]->excluded) << i;
        RECT drawnBefore{}, drawnAfter{};
        before.GetBounds(&drawnBefore, nullptr);
        after.GetBounds(&drawnAfter, nullptr);
        EXPECT_EQ(drawnAfter, drawnBefore);
        const auto saved = Save(*r.settings, *r.library);
        EXPECT_EQ(OpenAndSave(saved), saved);
    }
}

TEST_F(DocumentFile, ScenesWithNothingToFlattenIntoGetALayerOrAFrameClip) {
    {
        kepLibrary lib;
        kepScene scene;
        FlattenLayers(scene, lib, false);
        ASSERT_EQ(scene.layers.size(), 1u);
        EXPECT_EQ(scene.layers[0]->clips.size(), 1u);
        EXPECT_EQ(scene.layers[0]->name, LayerTypeName(LayerTypeNameId::Layer) + " 1");
        EXPECT_EQ(scene.GetCurrentLayerIndex(), 0);
    }
    {
        ThreeLayers d;
        d.scene.layers[2]->clips.clear();
        FlattenLayers(d.scene, d.lib, false);
        ASSERT_EQ(d.scene.layers.size(), 1u);
        ASSERT_EQ(d.scene.layers[0]->clips.size(), 1u);
        kepFrameClip& target = *d.scene.layers[0]->clips[0];
        EXPECT_EQ(target.layer, d.scene.layers[0].get());
        ASSERT_EQ(target.keys.size(), 3u);  // B, A, A's drawing
        EXPECT_EQ(target.keys[0]->GetObject(), d.b);
        EXPECT_EQ(target.keys[1]->GetObject(), d.a);
    }
    // Through the file: a scene written without layers opens with one.
    kepLibrary none;
    kepScene empty;
    oBinStream out;
    WriteDocument(out, none, empty);
    const auto file = Concat(Header(1, 3, 2, 550, 400, -1).b, out.ToVector());
    const DocumentReadResult r = ReadDocumentBytes(file.data(), file.size(), false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.settings->scene->layers.size(), 1u);
}

TEST_F(DocumentFile, TemplatesReattachEveryKeyToItsObject) {
    ThreeLayers d;
    // Keys carry their stored centre; put one there that no object gives.
    for (auto& layer : d.scene.layers)
        for (auto& clip : layer->clips)
            for (auto& key : clip->keys) key->centreX = 12345;
    oBinStream out;
    WriteDocument(out, d.lib, d.scene);
    const auto file = Concat(Header(2, 3, 2, 550, 400, -1).b, out.ToVector());
    for (const bool reattach : {false, true}) {
        DocumentReadResult r = ReadDocumentBytes(file.data(), file.size(), reattach);
        ASSERT_TRUE(r.ok());
        size_t keys = 0;
        for (const auto& clip : r.settings->scene->layers[0]->clips) {
            for (const auto& key : clip->keys) {
                if (r.library->IndexOf(key->GetObject()) >= 4) continue;  // the drawings' new clips
                ++keys;
                RECT rc{};
                key->GetBounds(rc, kepTransformSpec{});
                EXPECT_EQ(key->centreX, reattach ? (rc.left + rc.right) / 2 : 12345) << reattach;
            }
        }
        EXPECT_EQ(keys, 4u);
    }
}

TEST_F(DocumentFile, ShapesPlanarizedByAReadShareOneTotal) {
    // Grids of 540 strokes each way, 875,880 of work each, stored as another writer might store
    // them (not planar) or as a morph shape's start and end: within one shape's bound, and two of
    // them within the read's total, but not three.
    const std::vector<kepShapeRecord> grid = planarlayouts::Grid(540);
    ASSERT_LT(3 * 540 * 540 + 2 * 540, v2::kMaxPlanarizeWork);
    ASSERT_LT(2 * (3 * 540 * 540), kMaxDocumentPlanarizeWork);
    ASSERT_GT(3 * (3 * 540 * 540), kMaxDocumentPlanarizeWork);
    const auto storedGrid = [&grid] {
        auto s = std::make_unique<kepShape>();
        s->AddLineStyle(std::make_unique<kepLineStyle>());
        s->SetRecords(grid, false);
        return std::make_unique<kepMCObj>(std::move(s));
    };
    // The blob alone: the shapes a read rebuilds from it are stored empty (they only give the
    // images of bitmap fills, and it has none).
    const auto gridMorph = [&grid] {
        auto m = std::make_unique<kepMorphShape>();
        const swftest::Bytes tag = planarlayouts::MorphTag(1, grid);
        m->SetData(std::vector<uint8_t>(tag.begin() + 2, tag.end()));
        m->SetMorphVersion(1);
        return m;
    };
    const auto file = [](std::vector<std::unique_ptr<kepObj>> objects) {
        kepLibrary lib;
        kepScene scene;
        std::string name;
        scene.NewLayerName(name);
        scene.AddLayer(std::make_unique<kepLayer>(name, 2));
        for (auto& o : objects) scene.layers[0]->clips[0]->AddInstance(lib.Add(std::move(o)), kepMatrix(), kepCxform(), 0, nullptr);
        oBinStream out;
        WriteDocument(out, lib, scene);
        return Concat(Header(2, 3, 2, 550, 400, -1).b, out.ToVector());
    };
    // Three stored grids: the third is past what the read has left and keeps its strokes as
    // stored (one edge each), as one past its own bound; the document opens whole.
    {
        std::vector<std::unique_ptr<kepObj>> objects;
        for (int i = 0; i < 3; ++i) objects.push_back(storedGrid());
        const auto bytes = file(std::move(objects));
        const DocumentReadResult r = ReadDocumentBytes(bytes.data(), bytes.size(), false);
        ASSERT_TRUE(r.ok()) << r.detail;
        std::vector<int32_t> edges;
        for (const auto& o : r.library->GetObjects())
            if (auto* c = dynamic_cast<const kepMCObj*>(o.get()); c && c->GetFirstShape()) edges.push_back(c->GetFirstShape()->EdgeCount());
        ASSERT_EQ(edges.size(), 3u);
        std::sort(edges.begin(), edges.end());
        EXPECT_EQ(edges[0], 2 * 540);
        EXPECT_GT(edges[1], 2 * 540 * 540);
        EXPECT_GT(edges[2], 2 * 540 * 540);
    }
    // A stored grid, then a morph shape of grids: its start fits, its end not, and the morph is
    // read without shapes, as one past its own bound; the stored grid is planarized.
    {
        std::vector<std::unique_ptr<kepObj>> objects;
        objects.push_back(storedGrid());
        objects.push_back(gridMorph());
        const auto bytes = file(std::move(objects));
        const DocumentReadResult r = ReadDocumentBytes(bytes.data(), bytes.size(), false);
        ASSERT_TRUE(r.ok()) << r.detail;
        const kepMorphShape* morph = nullptr;
        const kepShape* shape = nullptr;
        for (const auto& o : r.library->GetObjects()) {
            if (auto* m = dynamic_cast<const kepMorphShape*>(o.get())) morph = m;
            if (auto* c = dynamic_cast<const kepMCObj*>(o.get()); c && c->GetFirstShape()) shape = c->GetFirstShape();
        }
        ASSERT_NE(morph, nullptr);
        EXPECT_EQ(morph->StartShape().firstPath, nullptr);
        EXPECT_EQ(morph->EndShape().firstPath, nullptr);
        ASSERT_NE(shape, nullptr);
        EXPECT_GT(shape->EdgeCount(), 2 * 540 * 540);
    }
}

namespace {

// A document placing the morphs, saved; the morphs of grids of n strokes each way, built as an
// import builds them (its start and end stored as rebuilt), or holding their tag body only (as
// a file this program did not write may store them).
std::vector<uint8_t> GridMorphsDocument(int32_t n, int count, bool built) {
    const std::vector<kepShapeRecord> grid = planarlayouts::Grid(n);
    const swftest::Bytes tag = planarlayouts::MorphTag(1, grid);
    DocSettings settings;
    std::string name;
    settings.scene->NewLayerName(name);
    settings.scene->AddLayer(std::make_unique<kepLayer>(name, 1));
    kepLibrary lib;
    for (int i = 0; i < count; ++i) {
        auto m = std::make_unique<kepMorphShape>();
        m->SetData(std::vector<uint8_t>(tag.begin() + 2, tag.end()));
        m->SetMorphVersion(1);
        if (built) {
            EXPECT_TRUE(m->ReadMorphTag(nullptr));
        }
        settings.scene->layers[0]->clips[0]->AddInstance(lib.Add(std::move(m)), kepMatrix(), kepCxform(), 0, nullptr);
    }
    return Save(settings, lib);
}

std::vector<const kepMorphShape*> MorphsOf(const kepLibrary& library) {
    std::vector<const kepMorphShape*> morphs;
    for (const auto& o : library.GetObjects()) {
        if (auto* m = dynamic_cast<const kepMorphShape*>(o.get())) morphs.push_back(m);
    }
    return morphs;
}

}  // namespace

// A document that gathered morphs from several movies, each admitted on its own, reads back
// whole however many it holds: each morph's record pays for its rebuild. Here a read's total of
// a little more than one morph's rebuild (grids of 60 strokes: 21,600 of work each) stands for
// the two shapes' bound a document read starts with.
TEST_F(DocumentFile, EveryMorphThisProgramSavedReadsBack) {
    constexpr int32_t n = 60;
    constexpr uint64_t total = 25000;
    ASSERT_GT(total, 2 * 3 * n * n);
    std::vector<uint8_t> file = GridMorphsDocument(n, 3, true);
    const uint64_t edges = 2 * n * (n + 1);  // each stroke cut at every crossing
    for (const char* saved : {"after the import", "after an open"}) {
        SCOPED_TRACE(saved);
        const DocumentReadResult r = ReadDocumentBytes(file.data(), file.size(), false, total);
        ASSERT_TRUE(r.ok()) << r.detail;
        EXPECT_EQ(r.shapesLeftEmpty, 0u);
        const std::vector<const kepMorphShape*> morphs = MorphsOf(*r.library);
        ASSERT_EQ(morphs.size(), 3u);
        for (const kepMorphShape* m : morphs) {
            EXPECT_EQ(uint64_t(m->StartShape().EdgeCount()), edges);
            EXPECT_EQ(uint64_t(m->EndShape().EdgeCount()), edges);
        }
        file = Save(*r.settings, *r.library);
    }
}

// A file whose morphs hold only their tag bodies brings little work with them: the read's total
// holds, the morphs past it are read empty, and the read counts them for the user.
TEST_F(DocumentFile, MorphsPastTheReadsTotalAreLeftEmptyAndCounted) {
    constexpr int32_t n = 60;
    const std::vector<uint8_t> file = GridMorphsDocument(n, 4, false);
    const DocumentReadResult r = ReadDocumentBytes(file.data(), file.size(), false, 25000);
    ASSERT_TRUE(r.ok()) << r.detail;
    const std::vector<const kepMorphShape*> morphs = MorphsOf(*r.library);
    ASSERT_EQ(morphs.size(), 4u);
    size_t whole = 0;
    for (const kepMorphShape* m : morphs) whole += m->EndShape().EdgeCount() > 0;
    EXPECT_EQ(whole, 1u);
    EXPECT_EQ(r.shapesLeftEmpty, 3u);
}

TEST_F(DocumentFile, FuzzSeedCorpusIsCurrent) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    const std::vector<RawProperty> props = {{"zeta", {}, 1.5}, {"Caf\xE9", {}, -0.0}, {"", u"\u65E5", 7.0}};
    seeds.emplace_back("properties.pdz", Concat(Header(2, 3, 2, 640, 480, 0x336699, props).b, EmptyBody()));
    seeds.emplace_back("every_kind.pdz", Concat(Header(1, 3, 2, 550, 400, -1).b, EveryKindBody()));
    {
        ThreeLayers d;
        oBinStream out;
        WriteDocument(out, d.lib, d.scene);
        seeds.emplace_back("three_layers.pdz", Concat(Header(2, 3, 2, 550, 400, -1).b, out.ToVector()));
    }
    {
        // The middle and the last layer hidden, the last one locked too.
        ThreeLayers d;
        d.scene.layers[1]->visible = false;
        d.scene.layers[2]->visible = false;
        d.scene.layers[2]->faded = true;
        oBinStream out;
        WriteDocument(out, d.lib, d.scene);
        seeds.emplace_back("hidden_layers.pdz", Concat(Header(2, 3, 2, 550, 400, -1).b, out.ToVector()));
    }
    seeds.emplace_back("v2_90.pdz", Concat(Header(0, 2, 90, 300, 200, 0).b, Body290()));
    seeds.emplace_back("v1_62.pdz", Concat(Header(1, 1, 62, 300, 200, 0).b, Body162()));
    seeds.emplace_back("built_3_2.pdz", Concat(Header(2, 3, 2, 300, 200, -1).b, Body32Built()));
    const auto full = Concat(Header(2, 3, 2, 550, 400, -1).b, EmptyBody());
    seeds.emplace_back("short22.pdz", std::vector<uint8_t>(full.begin(), full.begin() + 22));
    for (const auto& [name, bytes] : seeds) {
        const DocumentReadResult r = ReadDocumentBytes(bytes.data(), bytes.size(), false);
        EXPECT_EQ(r.ok(), name != "short22.pdz") << name << ": " << r.detail;
    }
    CheckSeeds("document", seeds);
}
