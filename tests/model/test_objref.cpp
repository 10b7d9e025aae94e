// The shared-object reference protocol: full records, back-references, nesting, refused damaged
// references, and mode-1 reuse through a check library.
#include <gtest/gtest.h>

#include "model/binstream.h"
#include "model/library.h"
#include "platform/errors.h"
#include "tests/model/test_objects.h"

using modeltest::Bytes;
using modeltest::RefHolder;
using V = std::vector<uint8_t>;

namespace {

class ObjRef : public ::testing::Test {
protected:
    modeltest::ScopedTestTypes types;
};

RefHolder* Holder(kepLibrary& lib, uint32_t payload, std::vector<kepObj*> refs = {}) {
    auto* h = lib.Add(std::make_unique<RefHolder>());
    h->payload = payload;
    h->refs = std::move(refs);
    return h;
}

iBinStream ReaderFor(const V& bytes, kepLibrary* target, int mode = 0) {
    iBinStream in(target, mode);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    return in;
}

// The bytes of one plain base record as the current writer lays it out (object id 1).
V PlainRecord() {
    kepObj o(modeltest::kPlainObjType);
    o.SetObjectId(1);
    return SaveObjectToBuffer(o);
}

}  // namespace

TEST_F(ObjRef, SecondOccurrenceIsNineByteBackReference) {
    kepObj obj(modeltest::kPlainObjType);
    oBinStream out;
    EXPECT_EQ(out.WriteObjectRef(&obj), 1u);
    const uint32_t firstLen = out.GetSize();
    EXPECT_EQ(out.WriteObjectRef(&obj), 1u);
    const V bytes = out.ToVector();
    ASSERT_EQ(bytes.size(), firstLen + 9);
    EXPECT_EQ(V(bytes.begin(), bytes.begin() + 11), V({0, 1, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x7E}));
    EXPECT_EQ(V(bytes.end() - 9, bytes.end()), V({0xFF, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(obj.GetObjectId(), 1);

    kepLibrary lib;
    iBinStream in = ReaderFor(bytes, &lib);
    kepObj* a = in.ReadObjectRef();
    kepObj* b = in.ReadObjectRef();
    EXPECT_EQ(a, b);
    EXPECT_EQ(lib.GetCount(), 1u);
    EXPECT_EQ(a->GetObjectId(), 1);
    EXPECT_EQ(a->GetType(), modeltest::kPlainObjType);
}

TEST_F(ObjRef, WriterRenumbersObjectsInWritingOrder) {
    kepLibrary lib;
    auto ownedLeaf = std::make_unique<kepObj>(modeltest::kPlainObjType);
    kepObj* leaf = ownedLeaf.get();
    leaf->SetObjectId(40);
    RefHolder* top = Holder(lib, 1, {leaf});
    lib.Add(std::move(ownedLeaf));
    top->SetObjectId(99);
    oBinStream out;
    lib.Write(out);
    EXPECT_EQ(top->GetObjectId(), 1);
    EXPECT_EQ(leaf->GetObjectId(), 2);  // written nested inside the first object's body
}

TEST_F(ObjRef, DamagedReferencesAreRefused) {
    const V plain = PlainRecord();
    struct Case {
        const char* what;
        V bytes;
    };
    const Case cases[] = {
        {"back-reference to an id never read", Bytes().u8(0xFF).u32(5).u32(0).b},
        {"unknown type code", Bytes().u8(0).u32(1).u32(0).u16(0x7E7F).raw(plain).b},
        {"action code", Bytes().u8(0).u32(1).u32(0).u16(0x104).raw(plain).b},
        {"truncated header", Bytes().u8(0).u32(1).u16(0).b},
        {"truncated body", Bytes().u8(0).u32(1).u32(0).u16(modeltest::kPlainObjType)
                              .raw(V(plain.begin(), plain.end() - 1)).b},
        // A holder whose body refers back to itself while it is still being read.
        {"self reference", Bytes().u8(0).u32(1).u32(0).u16(modeltest::kRefHolderType).raw(plain)
                               .u32(0).u32(1).u8(0xFF).u32(1).u32(0).b},
        // A nested object that reuses its container's stream id.
        {"duplicate stream id", Bytes().u8(0).u32(1).u32(0).u16(modeltest::kRefHolderType).raw(plain)
                                    .u32(0).u32(1).u8(0).u32(1).u32(0).u16(modeltest::kPlainObjType).raw(plain).b},
    };
    for (const Case& c : cases) {
        kepLibrary lib;
        iBinStream in = ReaderFor(c.bytes, &lib);
        EXPECT_THROW(in.ReadObjectRef(), DamagedDataError) << c.what;
        in.DiscardCreatedObjects();
        EXPECT_EQ(lib.GetCount(), 0u) << c.what;
    }
}

TEST_F(ObjRef, NestingDepthIsLimited) {
    for (const int depth : {iBinStream::kMaxNesting, iBinStream::kMaxNesting + 1}) {
        kepLibrary src;
        kepObj* inner = nullptr;
        for (int i = 0; i < depth; ++i) {
            inner = inner ? Holder(src, uint32_t(i), {inner}) : Holder(src, 0);
        }
        oBinStream out;
        out.WriteObjectRef(inner);
        kepLibrary lib;
        iBinStream in = ReaderFor(out.ToVector(), &lib);
        if (depth <= iBinStream::kMaxNesting) {
            EXPECT_NO_THROW(in.ReadObjectRef());
            EXPECT_EQ(lib.GetCount(), size_t(depth));
        } else {
            EXPECT_THROW(in.ReadObjectRef(), DamagedDataError);
            in.DiscardCreatedObjects();
            EXPECT_EQ(lib.GetCount(), 0u);
        }
    }
}

TEST_F(ObjRef, LegacyReferencesAreBareIds) {
    kepLibrary lib;
    kepObj* obj = lib.Add(std::make_unique<kepObj>(modeltest::kPlainObjType));
    obj->SetObjectId(7);
    const V bytes = Bytes().u16(7).u16(0).u16(8).b;
    iBinStream in = ReaderFor(bytes, &lib);
    in.SetVersion(2, 90);
    EXPECT_EQ(ReadObjectRef(in), obj);
    EXPECT_EQ(ReadObjectRef(in), nullptr);  // id 0: no object
    EXPECT_EQ(ReadObjectRef(in), nullptr);  // an id the library lacks reads as none
}

TEST_F(ObjRef, LegacyReferenceToTheObjectBeingReadIsACycle) {
    // A legacy library of one holder (id 3, standing in for a button) that refers to id 3
    // (itself), and of one that refers to an id nobody carries: the first is damaged; alone, the
    // second reads with no reference.
    ScopedObjectType button(kepObjButton, &modeltest::MakeRefHolder);
    auto holder = [](uint16_t id, uint16_t ref) {
        Bytes b;
        b.u16(kepObjButton).u16(id).u32(0).u32(0);
        b.f32(1).f32(0).f32(0).f32(1).i32(0).i32(0);
        b.f32(1).f32(1).f32(1).f32(1).i32(0).i32(0).i32(0).i32(0);
        b.i32(0).i32(0).i32(0).i32(0).u8(0);
        b.u16(0).u8(1).u32(0).u32(0).u32(0);  // source tag, export flag, three strings
        return b.u32(9).u32(1).u16(ref).b;
    };
    for (const auto& [ref, damaged] : {std::pair{uint16_t{3}, true}, std::pair{uint16_t{4}, false}}) {
        Bytes doc;
        doc.u32(0).u32(0).u32(0).u32(1).raw(holder(3, ref));
        kepLibrary lib;
        iBinStream in = ReaderFor(doc.b, &lib);
        in.SetVersion(2, 60);
        std::string error;
        EXPECT_EQ(ReadLibrarySection(lib, in, &error), !damaged) << ref << " " << error;
        if (damaged) {
            EXPECT_EQ(lib.GetCount(), 0u);
        } else {
            ASSERT_EQ(lib.GetCount(), 1u);
            EXPECT_TRUE(static_cast<modeltest::RefHolder*>(lib.GetAt(0))->refs.empty());
            EXPECT_TRUE(in.AtEnd());
        }
    }
}

// ---- mode 1 ----

namespace {

// The document: a holder H1 referring to A and to a holder H2 that refers to B.
struct Doc {
    kepLibrary lib;
    kepObj* a;
    kepObj* b;
    RefHolder* h2;
    RefHolder* h1;
    Doc() {
        a = lib.Add(std::make_unique<kepObj>(modeltest::kPlainObjType));
        b = lib.Add(std::make_unique<kepObj>(modeltest::kPlainObjType));
        h2 = Holder(lib, 2, {b});
        h1 = Holder(lib, 1, {a, h2, a});
    }
};

V CopyMode1(kepObj* obj) {
    oBinStream out(1);
    out.WriteObjectRef(obj);
    return out.ToVector();
}

}  // namespace

TEST_F(ObjRef, Mode1CarriesUniqueIds) {
    kepObj obj(modeltest::kPlainObjType);
    const V bytes = CopyMode1(&obj);
    uint64_t uid = 0;
    for (int i = 0; i < 8; ++i) uid |= uint64_t(bytes[9 + i]) << (8 * i);
    EXPECT_EQ(uid, obj.GetUniqueId());
    EXPECT_EQ(bytes[17] | bytes[18] << 8, modeltest::kPlainObjType);
}

TEST_F(ObjRef, Mode1PasteReusesObjectsStillInTheDocument) {
    Doc doc;
    const V bytes = CopyMode1(doc.h1);
    kepLibrary temp;
    iBinStream in = ReaderFor(bytes, &temp, 1);
    in.SetCheckLibrary(&doc.lib);
    EXPECT_EQ(in.ReadObjectRef(), doc.h1);
    EXPECT_EQ(temp.GetCount(), 0u);
}

TEST_F(ObjRef, Mode1NewNestedObjectMakesEveryContainerNew) {
    Doc doc;
    const V bytes = CopyMode1(doc.h1);
    const uint64_t bUid = doc.b->GetUniqueId(), h1Uid = doc.h1->GetUniqueId();
    // B was deleted from the document after the copy.
    doc.lib.Remove(doc.b).reset();
    doc.h2->refs.clear();

    kepLibrary temp;
    iBinStream in = ReaderFor(bytes, &temp, 1);
    in.SetCheckLibrary(&doc.lib);
    auto* h1 = dynamic_cast<RefHolder*>(in.ReadObjectRef());
    ASSERT_NE(h1, nullptr);
    EXPECT_NE(h1, doc.h1);
    ASSERT_EQ(h1->refs.size(), 3u);
    EXPECT_EQ(h1->refs[0], doc.a);  // untouched objects are reused
    EXPECT_EQ(h1->refs[2], doc.a);
    auto* h2 = dynamic_cast<RefHolder*>(h1->refs[1]);
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2, doc.h2);
    ASSERT_EQ(h2->refs.size(), 1u);
    EXPECT_FALSE(doc.lib.Contains(h2->refs[0]));
    // New objects: B, H2 and H1, in reading order.
    ASSERT_EQ(temp.GetCount(), 3u);
    EXPECT_EQ(temp.GetAt(0), h2->refs[0]);
    EXPECT_EQ(temp.GetAt(1), h2);
    EXPECT_EQ(temp.GetAt(2), h1);
    // The new objects take the copied unique ids; the document's namesakes get fresh ones.
    EXPECT_EQ(h2->refs[0]->GetUniqueId(), bUid);
    EXPECT_EQ(h1->GetUniqueId(), h1Uid);
    EXPECT_NE(doc.h1->GetUniqueId(), h1Uid);
    EXPECT_EQ(doc.lib.FindByUniqueId(h1Uid), nullptr);

    doc.lib.MergeFrom(temp);
    EXPECT_EQ(temp.GetCount(), 0u);
    EXPECT_EQ(doc.lib.GetCount(), 6u);
}

TEST_F(ObjRef, Mode1FreshIdsForAliasesLeaveTheCheckLibraryAlone) {
    Doc doc;
    const V bytes = CopyMode1(doc.h1);
    const uint64_t h1Uid = doc.h1->GetUniqueId(), h2Uid = doc.h2->GetUniqueId();
    doc.lib.Remove(doc.b).reset();
    doc.h2->refs.clear();

    kepLibrary temp;
    iBinStream in = ReaderFor(bytes, &temp, 1);
    in.SetCheckLibrary(&doc.lib);
    in.SetFreshIdsForAliases(true);
    kepObj* h1 = in.ReadObjectRef();
    ASSERT_NE(h1, nullptr);
    EXPECT_NE(h1, doc.h1);
    // The document keeps its ids; the new namesakes get ids of their own.
    EXPECT_EQ(doc.h1->GetUniqueId(), h1Uid);
    EXPECT_EQ(doc.h2->GetUniqueId(), h2Uid);
    EXPECT_NE(h1->GetUniqueId(), h1Uid);
    ASSERT_EQ(temp.GetCount(), 3u);
    EXPECT_NE(temp.GetAt(1)->GetUniqueId(), h2Uid);
}

TEST_F(ObjRef, Mode1BackReferenceToNewObjectKeepsContainerNew) {
    // X is new (not in the check library); Y refers back to X, so Y is created anew although the
    // check library holds an object with Y's unique id.
    kepLibrary src;
    kepObj* x = src.Add(std::make_unique<kepObj>(modeltest::kPlainObjType));
    RefHolder* y = Holder(src, 5, {x});
    oBinStream out(1);
    out.WriteObjectRef(x);
    out.WriteObjectRef(y);

    kepLibrary check;
    auto* yDoc = check.Add(std::make_unique<RefHolder>());
    yDoc->SetUniqueId(y->GetUniqueId());

    kepLibrary temp;
    iBinStream in = ReaderFor(out.ToVector(), &temp, 1);
    in.SetCheckLibrary(&check);
    kepObj* rx = in.ReadObjectRef();
    kepObj* ry = in.ReadObjectRef();
    EXPECT_NE(ry, yDoc);
    EXPECT_EQ(dynamic_cast<RefHolder*>(ry)->refs.at(0), rx);
    EXPECT_EQ(temp.GetCount(), 2u);
}

TEST_F(ObjRef, FailedReadDiscardsEverythingItCreated) {
    Doc doc;
    oBinStream out;
    doc.lib.Write(out);
    V bytes = out.ToVector();
    bytes.erase(bytes.end() - 3, bytes.end());
    kepLibrary lib;
    kepObj* keep = lib.Add(std::make_unique<kepObj>(modeltest::kPlainObjType));
    iBinStream in = ReaderFor(bytes, nullptr);
    std::string error;
    EXPECT_FALSE(ReadLibrarySection(lib, in, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(lib.GetCount(), 1u);
    EXPECT_EQ(lib.GetAt(0), keep);
}

// Many objects (the id table grows several times): the first occurrences number them in writing
// order, every later one is a back-reference to its own number, and they read back to the same
// order of objects.
TEST_F(ObjRef, ManyObjectsKeepTheirStreamIds) {
    constexpr uint32_t kCount = 3000;
    std::vector<std::unique_ptr<kepObj>> objs;
    for (uint32_t i = 0; i < kCount; ++i) objs.push_back(std::make_unique<kepObj>(modeltest::kPlainObjType));
    oBinStream out;
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(out.WriteObjectRef(objs[i].get()), i + 1);
    for (uint32_t i = 0; i < kCount; ++i) {
        const uint32_t k = (i * 7919u) % kCount;  // every object once more, scattered
        ASSERT_EQ(out.WriteObjectRef(objs[k].get()), k + 1);
        ASSERT_EQ(objs[k]->GetObjectId(), uint16_t(k + 1));
    }
    kepLibrary lib;
    const V bytes = out.ToVector();
    iBinStream in = ReaderFor(bytes, &lib);
    std::vector<kepObj*> read;
    for (uint32_t i = 0; i < kCount; ++i) read.push_back(in.ReadObjectRef());
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(in.ReadObjectRef(), read[(i * 7919u) % kCount]);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(lib.GetCount(), kCount);
}

// Stream ids of foreign or damaged streams: any 32-bit value, in any order, far beyond the count
// of records. Each reads, is found again by a back-reference, and a second record with the same
// id is refused; ids growing by doubling up to the top of the range never make the reader
// allocate for ids the bytes cannot hold.
TEST_F(ObjRef, ScatteredStreamIdsAreFoundAgain) {
    const V plain = PlainRecord();
    std::vector<uint32_t> ids = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 1, 2, 64, 65, 3, 1000, 130};
    for (uint32_t id = 200; id < 0x80000000u; id *= 2) ids.push_back(id + 1);  // doubling
    for (uint32_t k = 0; k < 300; ++k) ids.push_back(0x10000000u + k * 0x01000193u);  // spread wide
    Bytes b;
    for (const uint32_t id : ids) b.u8(0).u32(id).u32(0).u16(modeltest::kPlainObjType).raw(plain);
    for (size_t k = ids.size(); k-- > 0;) b.u8(0xFF).u32(ids[k]).u32(0);
    kepLibrary lib;
    iBinStream in = ReaderFor(b.b, &lib);
    std::vector<kepObj*> read;
    for (size_t k = 0; k < ids.size(); ++k) {
        read.push_back(in.ReadObjectRef());
        ASSERT_EQ(read.back(), lib.GetAt(k)) << ids[k];
    }
    for (size_t k = ids.size(); k-- > 0;) ASSERT_EQ(in.ReadObjectRef(), read[k]) << ids[k];
    EXPECT_TRUE(in.AtEnd());

    for (const uint32_t id : {0u, 2u, 1000u, 0xFFFFFFFFu, 0x10000000u + 7 * 0x01000193u}) {
        const V again = Bytes().raw(b.b).u8(0).u32(id).u32(0).u16(modeltest::kPlainObjType).raw(plain).b;
        kepLibrary other;
        iBinStream in2 = ReaderFor(again, &other);
        for (size_t k = 0; k < 2 * ids.size(); ++k) in2.ReadObjectRef();
        EXPECT_THROW(in2.ReadObjectRef(), DamagedDataError) << id;
    }
}

// An object whose read fails leaves no entry behind: the objects read before it, whatever their
// ids, are still found, and its id can be read again.
TEST_F(ObjRef, FailedObjectLeavesNoStreamIdBehind) {
    const V plain = PlainRecord();
    for (const uint32_t failing : {5u, 0x10000000u + 40 * 0x01000193u, 0xFFFFFFF0u}) {
        std::vector<uint32_t> ids;
        for (uint32_t k = 1; k <= 20; ++k) ids.push_back(k);
        for (uint32_t k = 0; k < 80; ++k) ids.push_back(0x10000000u + k * 0x01000193u);
        std::erase(ids, failing);
        Bytes b;
        for (const uint32_t id : ids) b.u8(0).u32(id).u32(0).u16(modeltest::kPlainObjType).raw(plain);
        // A holder under the failing id whose one reference names an id never read.
        b.u8(0).u32(failing).u32(0).u16(modeltest::kRefHolderType).raw(plain).u32(0).u32(1);
        b.u8(0xFF).u32(0x0BADF00Du).u32(0);
        const size_t resume = b.size();
        for (const uint32_t id : ids) b.u8(0xFF).u32(id).u32(0);
        b.u8(0).u32(failing).u32(0).u16(modeltest::kPlainObjType).raw(plain);
        b.u8(0xFF).u32(failing).u32(0);

        kepLibrary lib;
        iBinStream in = ReaderFor(b.b, &lib);
        std::vector<kepObj*> read;
        for (size_t k = 0; k < ids.size(); ++k) read.push_back(in.ReadObjectRef());
        EXPECT_THROW(in.ReadObjectRef(), DamagedDataError);
        ASSERT_EQ(in.GetPosition(), resume);
        for (size_t k = 0; k < ids.size(); ++k) ASSERT_EQ(in.ReadObjectRef(), read[k]) << failing << " " << ids[k];
        kepObj* again = in.ReadObjectRef();
        EXPECT_EQ(in.ReadObjectRef(), again) << failing;
        EXPECT_TRUE(in.AtEnd());
    }
}
