// Character keys and characters: colour modes, the key record in every layout, per-frame
// characters, splits, deep copies and dying objects.
#include "timeline/charkey.h"

#include <gtest/gtest.h>

#include "model/binstream.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "platform/errors.h"
#include "timeline/frameclip.h"
#include "timeline/timeline.h"
#include "timeline_bytes.h"

using namespace timelinetest;

namespace {

constexpr uint16_t kPlacedType = 0x7E10;
std::unique_ptr<kepObj> MakePlaced() { return std::make_unique<kepObj>(kPlacedType); }

struct KeyFixture : ::testing::Test {
    KeyFixture() { RegisterTimelineTypes(); }
    ScopedObjectType placed{kPlacedType, &MakePlaced};
    kepLibrary lib;
    kepObj* Object(RECT bounds = {-100, 20, 300, 60}) {
        auto o = MakePlaced();
        o->bounds = bounds;
        o->name = "thing";
        return lib.Add(std::move(o));
    }
};

std::vector<uint8_t> Written(kepCharacterKey& k) {
    oBinStream out;
    k.Write(out);
    return out.ToVector();
}

kepCxform Cx(float r, float g, float b, float a, int32_t ra, int32_t ga, int32_t ba, int32_t aa) {
    kepCxform c;
    c.RedMult = r, c.GreenMult = g, c.BlueMult = b, c.AlphaMult = a;
    c.RedAdd = ra, c.GreenAdd = ga, c.BlueAdd = ba, c.AlphaAdd = aa;
    return c;
}

// An object reference followed by the base record of a document between 2.2 and 3.0.
Bytes RefOld(uint16_t type, const std::string& name) {
    Bytes b;
    b.u8(0).u32(1).u32(0).u16(type);
    b.u16(1).block({}).str(name).identityMatrix().identityCxform();
    b.i32(0).i32(0).i32(10).i32(10).u8(0).u16(0).u8(1).str("").str("").str("");
    return b;
}

Bytes CharRecord(int32_t tx, float alpha) {
    Bytes b;
    b.f32(1).f32(0).f32(0).f32(1).i32(tx).i32(0);
    b.f32(1).f32(1).f32(1).f32(alpha).i32(0).i32(0).i32(0).i32(0);
    return b.u16(0);
}

}  // namespace

TEST(CharacterKey, ColorModeFromCxform) {
    struct Case {
        kepCxform c;
        int32_t mode;
        uint32_t tint;
    } cases[] = {
        {Cx(0.5f, 0.5f, 0.5f, 1, 100, 50, 0, 0), 2, 0x7F0064C8},
        {Cx(1, 1, 1, 1, 50, 0, 0, 0), 2, 0},
        {Cx(1, 1, 1, 0.5f, 0, 0, 0, 0), 1, 0x11223344},
        {Cx(1, 1, 1, 1, 0, 0, 0, 0), 0, 0x11223344},
        {Cx(0.5f, 0.25f, 1, 1, 0, 0, 0, 0), 3, 0x11223344},
        {Cx(1, 1, 1, 1, 0, 0, 0, 9), 3, 0x11223344},
        {Cx(0.999999f, 0.999999f, 0.999999f, 1, 2000000000, 0, 0, 0), 2, 0},  // huge quotient
    };
    for (const auto& c : cases) {
        kepCharacterKey k;
        k.colorMode = 9;
        k.tintColor = 0x11223344;
        k.SetColorFromCxform(c.c);
        EXPECT_EQ(k.colorMode, c.mode);
        EXPECT_EQ(k.tintColor, c.tint) << c.mode;
    }
}

TEST_F(KeyFixture, CurrentRecordRoundTrips) {
    kepObj* obj = Object();
    kepCharacterKey k;
    k.SetObject(obj);
    EXPECT_EQ(k.centreX, 100);
    EXPECT_EQ(k.centreY, 40);
    k.ratio = 7, k.name = "inst", k.clipDepth = 3, k.flags = 1;
    k.clipActions = std::make_unique<kepAction>();
    k.clipActions->kind = kepAction::kClipEvent;
    k.clipActions->records = {{{1, 2}, 0x40, 0, false}};
    k.matrix.TranslateX = 500, k.matrix.ScaleX = 2;
    k.cxform = Cx(0.5f, 0.5f, 0.5f, 1, 100, 50, 0, 0);
    k.SetColorFromCxform(k.cxform);
    k.filterEntries.push_back(std::make_unique<kepFilterEntry>(CSWFFilterBlur(), 0));
    k.filterEntries.push_back(std::make_unique<kepFilterEntry>(CSWFFilterGlow(), 1));
    const auto bytes = Written(k);

    kepLibrary target;
    iBinStream in(&target);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    kepCharacterKey back;
    back.Read(in);
    EXPECT_TRUE(in.AtEnd());
    ASSERT_TRUE(back.GetObject());
    EXPECT_EQ(back.GetObject()->name, "thing");
    EXPECT_EQ(back.GetObject()->GetUsers().size(), 1u);
    EXPECT_EQ(back.centreX, 100);
    EXPECT_EQ(back.colorMode, 2);
    EXPECT_EQ(back.tintColor, 0x7F0064C8u);
    EXPECT_EQ(back.matrix, k.matrix);
    EXPECT_EQ(back.cxform, k.cxform);
    EXPECT_EQ(back.GetKeyCharacter()->ratio, 7);
    ASSERT_TRUE(back.clipActions);
    EXPECT_EQ(back.clipActions->records, k.clipActions->records);
    ASSERT_EQ(back.filterEntries.size(), 2u);
    EXPECT_EQ(back.filterEntries[1]->hidden, 1u);
    // The hidden entry stays in the list but yields no filter.
    EXPECT_EQ(back.GetKeyCharacter()->filters.size(), 1u);
    EXPECT_EQ(Written(back), bytes);

    for (size_t n = 0; n < bytes.size(); n += 5) {
        kepLibrary t2;
        iBinStream cut(&t2);
        cut.SetBuffer(static_cast<uint32_t>(n), bytes.data());
        kepCharacterKey k2;
        EXPECT_THROW(k2.Read(cut), DamagedDataError) << n;
    }
}

TEST_F(KeyFixture, OlderLayouts) {
    // 2.92: flags, matrix and colour transform, no filter entries.
    {
        Bytes b = RefOld(kPlacedType, "a");
        b.u16(0).str("n").u16(0).u8(0).i32(5).i32(6).i32(1).u32(0x80FFFFFF);
        b.u16(3).identityMatrix().f32(1).f32(1).f32(1).f32(0.5f).i32(0).i32(0).i32(0).i32(0);
        kepLibrary target;
        auto in = Reader(b.b, 2, 92);
        in.SetTargetLibrary(&target);
        kepCharacterKey k;
        k.Read(in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(k.flags, 3);
        EXPECT_EQ(k.centreX, 5);
        EXPECT_EQ(k.cxform.AlphaMult, 0.5f);
        EXPECT_TRUE(k.filterEntries.empty());
    }
    // 2.60 with individual clear: five entries share one character, whose state the key adopts.
    // Up to 2.90 the object is a bare id of the library.
    {
        Bytes b;
        b.u16(1).u16(0).str("").u16(0).u8(0).i32(0).i32(0).i32(0).u32(0);
        b.u8(0).u32(5).raw(CharRecord(77, 0.25f).b);
        kepLibrary target;
        kepObj* placed = target.Add(MakePlaced());
        placed->SetObjectId(1);
        auto in = Reader(b.b, 2, 60);
        in.SetTargetLibrary(&target);
        kepCharacterKey k;
        k.Read(in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(k.GetObject(), placed);
        EXPECT_EQ(k.GetCharacterCount(), 5u);
        EXPECT_FALSE(k.IsIndividual());
        EXPECT_EQ(k.GetCharacter(0), k.GetCharacter(4));
        EXPECT_EQ(k.matrix.TranslateX, 77);
        EXPECT_EQ(k.cxform.AlphaMult, 0.25f);
        EXPECT_EQ(k.flags, 0);
    }
    // 2.2: no individual flag; each character has its own record.
    {
        Bytes b;
        b.u16(1);
        b.u16(0).str("").u16(0).u8(0).i32(0).i32(0).i32(0).u32(0);
        b.u32(2).raw(CharRecord(1, 1).b).raw(CharRecord(2, 1).b);
        kepLibrary target;
        target.Add(MakePlaced())->SetObjectId(1);
        auto in = Reader(b.b, 2, 2);
        in.SetTargetLibrary(&target);
        kepCharacterKey k;
        k.Read(in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(k.GetCharacterCount(), 2u);
        EXPECT_TRUE(k.IsIndividual());
        EXPECT_EQ(k.GetCharacter(1)->matrix.TranslateX, 2);
        EXPECT_EQ(k.matrix.TranslateX, 1);
    }
    // A shared count beyond any clip's frames is damaged.
    {
        Bytes b;
        b.u16(1).u16(0).str("").u16(0).u8(0).i32(0).i32(0).i32(0).u32(0);
        b.u8(0).u32(0x10000).raw(CharRecord(0, 1).b);
        kepLibrary target;
        auto in = Reader(b.b, 2, 60);
        in.SetTargetLibrary(&target);
        kepCharacterKey k;
        EXPECT_THROW(k.Read(in), DamagedDataError);
    }
}

TEST_F(KeyFixture, PerFrameCharactersAndSplits) {
    kepObj* obj = Object();
    kepCharacterKey k;
    k.SetObject(obj);
    auto c = std::make_unique<kepCharacter>(&k);
    c->filters.push_back(CSWFFilterBlur().Clone());
    k.SetCharacters(std::move(c), 10, false);
    k.filterEntries.push_back(std::make_unique<kepFilterEntry>(CSWFFilterGlow(), 1));
    auto tail = k.SplitAt(4);
    EXPECT_EQ(k.GetCharacterCount(), 4u);
    EXPECT_EQ(tail->GetCharacterCount(), 6u);
    EXPECT_FALSE(tail->IsIndividual());
    EXPECT_EQ(tail->GetCharacter(0)->key, tail.get());
    ASSERT_EQ(tail->filterEntries.size(), 1u);  // shared: copies of the key's entries
    EXPECT_EQ(tail->filterEntries[0]->hidden, 1u);
    EXPECT_EQ(tail->GetObject(), obj);
    EXPECT_EQ(KeysPlacing(*obj), (std::vector<kepCharacterKey*>{&k, tail.get()}));

    k.SplitCharacters();
    EXPECT_TRUE(k.IsIndividual());
    EXPECT_NE(k.GetCharacter(0), k.GetCharacter(3));
    auto tail2 = k.SplitAt(1);
    EXPECT_EQ(k.GetCharacterCount(), 1u);
    EXPECT_EQ(tail2->GetCharacterCount(), 3u);
    ASSERT_EQ(tail2->filterEntries.size(), 1u);  // individual: one entry per filter of the first
    EXPECT_EQ(tail2->filterEntries[0]->hidden, 0u);

    k.SetCharacterCount(3);
    EXPECT_EQ(k.GetCharacterCount(), 3u);
    k.ShareFirstCharacter();
    EXPECT_EQ(k.GetCharacter(0), k.GetCharacter(2));
    k.AppendCharacter(std::make_unique<kepCharacter>(&k));
    EXPECT_EQ(k.GetCharacterCount(), 4u);
    k.DeleteCharacters();
    k.SetCharacterCount(5);  // nothing to grow from
    EXPECT_EQ(k.GetCharacterCount(), 0u);
}

// The ratio a placement was made with is the key's: the characters it shows carry it, and so do
// its copies and the part a split gives.
TEST_F(KeyFixture, APlacementsRatioStaysWithItsKey) {
    kepObj* obj = Object();
    kepFrameClip clip(0, 4);
    kepCharacterKey* k = clip.AddInstance(obj, kepMatrix(), kepCxform(), 40000, nullptr);
    kepCharacterList shown;
    clip.GetCharactersAt(shown, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->ratio, 40000);
    const std::unique_ptr<kepCharacterKey> copy = k->CloneBeside(&lib);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKeyCharacter()->ratio, 40000);
    const std::unique_ptr<kepCharacterKey> tail = k->SplitAt(2);
    EXPECT_EQ(tail->GetKeyCharacter()->ratio, 40000);
    EXPECT_EQ(k->GetKeyCharacter()->ratio, 40000);
}

TEST_F(KeyFixture, DyingObjectClearsItsKeys) {
    kepObj* obj = Object();
    auto k = std::make_unique<kepCharacterKey>();
    k->SetObject(obj);
    lib.Remove(obj).reset();
    EXPECT_EQ(k->GetObject(), nullptr);
    k.reset();  // and the key no longer touches the dead object
    kepObj* other = Object();
    {
        kepCharacterKey k2;
        k2.SetObject(other);
    }
    EXPECT_TRUE(other->GetUsers().empty());
}

TEST_F(KeyFixture, CloneSharesDocumentObjectsAndCopiesOthers) {
    kepObj* obj = Object();
    kepCharacterKey k;
    k.SetObject(obj);
    k.name = "n";
    auto [none, same] = k.Clone(&lib);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetObject(), obj);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(lib.GetCount(), 1u);
    EXPECT_EQ(same->name, "n");

    // An object of another library (pasted from elsewhere) is copied into the document's.
    kepLibrary other;
    kepObj* foreign = other.Add(MakePlaced());
    foreign->name = "foreign";
    kepCharacterKey k2;
    k2.SetObject(foreign);
    auto [made, copy] = k2.Clone(&lib);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->GetObject());
    EXPECT_NE(copy->GetObject(), foreign);
    // The new object comes back with the copy; the library is left alone.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(copy->GetObject(), made[0].get());
    EXPECT_EQ(made[0]->GetLibrary(), nullptr);
    EXPECT_EQ(made[0]->name, "foreign");
    EXPECT_EQ(lib.GetCount(), 1u);
    // Without a document library every object is new.
    auto [all, alone] = k2.Clone(nullptr);
    ASSERT_TRUE(alone);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(alone->GetObject(), all[0].get());
    copy.reset();  // the keys go before the objects they point at
    alone.reset();
}

TEST(CharacterList, BoundsAndSelection) {
    kepCharacterList list;
    RECT r{1, 1, 1, 1};
    list.GetBounds(&r, nullptr);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    kepObj a(0x7E11), b(0x7E11);
    a.bounds = {0, 0, 10, 10};
    b.bounds = {-5, 5, 3, 20};
    list.push_back(std::make_unique<kepCharacter>(&a, false));
    list.push_back(std::make_unique<kepCharacter>(&b, false));
    list.GetBounds(&r, nullptr);
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(list.FindFirstSelected(), nullptr);
    kepCharacterKey key;
    key.flags = 1;
    list.push_back(std::make_unique<kepCharacter>(&key));
    EXPECT_EQ(list.FindFirstSelected(), list[2]);
    list[2]->excluded = true;
    EXPECT_EQ(list.FindFirstSelected(), nullptr);
    kepCharacterList copy(list);
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_NE(copy[0], list[0]);
    EXPECT_EQ(copy[0]->object, &a);  // a target that is not owned is shared
}

// The bounds of a horizontal or a vertical line have no height or no width but still their
// length: united with others they count; a point (an empty object placed somewhere) does not.
TEST(CharacterList, FlatBoundsCountWithTheirLength) {
    kepObj across(0x7E11), down(0x7E11), point(0x7E11), none(0x7E11);
    across.bounds = {100, 50, 400, 50};
    down.bounds = {600, -20, 600, 80};
    point.bounds = {900, 900, 900, 900};
    none.bounds = {0, 0, 0, 0};
    kepCharacterList list;
    for (kepObj* o : {&point, &across, &none})
        list.push_back(std::make_unique<kepCharacter>(o, false));
    RECT r{};
    list.GetBounds(&r, nullptr);
    EXPECT_EQ(r, (RECT{100, 50, 400, 50}));
    list.push_back(std::make_unique<kepCharacter>(&down, false));
    list.GetBounds(&r, nullptr);
    EXPECT_EQ(r, (RECT{100, -20, 600, 80}));
}
