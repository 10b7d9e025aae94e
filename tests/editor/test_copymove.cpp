// The one copy-drag of the selection (TShapeEditor::CopyMoveSelection) with the two object
// policies the tools name: the Selection tool's duplicate places the source's library object
// (kShare), the Free Transform tool's a copy of its own (kOwn). For each kind of selection the
// library gets exactly the objects the policy asks for, with the source's bytes, in one undo step
// that gives the document's bytes back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/arrangecmds.h"
#include "model/image.h"
#include "tests/editor/command_fixture.h"
#include "tests/support/image_fixtures.h"
#include "text/textobj.h"
#include "timeline/mcobj.h"

namespace {

using Policy = TShapeEditor::TKeyObjectCopy;

class CopyMoveTest : public CommandTest {
public:
    static RECT Bounds(kepObj* object)
    {
        RECT r{};
        object->GetBounds(&r);
        return r;
    }
    // The objects the keys of a group's timeline place, in order.
    static std::vector<kepObj*> Inner(kepObj* group)
    {
        std::vector<kepObj*> out;
        auto* clip = dynamic_cast<kepMCObj*>(group);
        if (clip == nullptr || clip->GetMovieClip() == nullptr)
            return out;
        for (const auto& layer : clip->GetMovieClip()->layers)
            for (const auto& frames : layer->clips)
                for (const auto& key : frames->keys)
                    out.push_back(key->GetObject());
        return out;
    }
    kepObj* Text()
    {
        auto text = std::make_unique<kepText>();
        text->bounds = RECT{0, 0, 800, 400};
        return lib->Add(std::move(text));
    }
    kepObj* Picture()
    {
        const std::vector<uint8_t> rgba(4 * 2 * 4, 0x80);
        auto image = std::make_unique<kepImage>();
        image->SetData(test_images::EncodePng(rgba.data(), 4, 2, PNG_FORMAT_RGBA), kepImage::kPng);
        return lib->Add(std::move(image));
    }
    // A group of two squares, placed once and selected.
    kepCharacterKey* Group()
    {
        SelectOnly({Place(0, 0, 0), Place(0, 2000, 0)});
        EXPECT_TRUE(GroupSelection());
        EXPECT_EQ(Clip(0)->keys.size(), 1u);
        return Clip(0)->keys[0].get();
    }
};

enum class Kind { kShapeClip, kGroup, kText, kPicture, kDrawnPart };

struct Case {
    const char* name;
    Kind kind;
    Policy policy;
    size_t newObjects;    // objects the copy adds to the library
    bool sharesObject;    // the duplicate places the source's own object
};

TEST_F(CopyMoveTest, EachPolicyGivesTheLibraryAndModelItAsksForInOneUndoStep)
{
    const Case cases[] = {
        {"shape clip, shared", Kind::kShapeClip, Policy::kShare, 0, true},
        {"shape clip, own", Kind::kShapeClip, Policy::kOwn, 1, false},
        {"group, shared", Kind::kGroup, Policy::kShare, 0, true},
        {"group, own (with its two inner objects)", Kind::kGroup, Policy::kOwn, 3, false},
        {"text, shared", Kind::kText, Policy::kShare, 0, true},
        {"text, own", Kind::kText, Policy::kOwn, 1, false},
        {"picture, shared", Kind::kPicture, Policy::kShare, 0, true},
        {"picture, own", Kind::kPicture, Policy::kOwn, 1, false},
        {"drawn part, shared", Kind::kDrawnPart, Policy::kShare, 0, false},
        {"drawn part, own", Kind::kDrawnPart, Policy::kOwn, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        kepCharacterKey* source = nullptr;
        kepShape* drawing = nullptr;
        switch (c.kind) {
        case Kind::kShapeClip: source = Place(0, 500, 500); break;
        case Kind::kGroup: source = Group(); break;
        case Kind::kText: source = Clip(0)->AddInstance(Text(), Translate(500, 500), kepCxform(), 0, nullptr); break;
        case Kind::kPicture:
            source = Clip(0)->AddInstance(Picture(), Translate(500, 500), kepCxform(), 0, nullptr);
            break;
        case Kind::kDrawnPart:
            drawing = Drawing();
            break;
        }
        kepShape* sourcePart = nullptr;
        if (source != nullptr) {
            SelectOnly({source});
        } else {
            ed->SelectNext();  // the drawing's left square, cut out whole
            ASSERT_EQ(drawing->Attached().size(), 1u);
            sourcePart = drawing->Attached()[0].get();
        }
        ASSERT_FALSE(ed->GetSelection().empty());
        const RECT sourceBounds = source ? Bounds(source->GetObject()) : RECT{};
        const std::vector<uint8_t> before = Bytes();
        const size_t objectsBefore = lib->GetCount(), historyBefore = HistoryCount();
        const kepMatrix sourceMatrix = source ? source->matrix : kepMatrix();

        ed->CopyMoveSelection(1000, 0, c.policy);

        EXPECT_EQ(HistoryCount(), historyBefore + 1);
        EXPECT_EQ(lib->GetCount(), objectsBefore + c.newObjects);
        if (source != nullptr) {
            ASSERT_EQ(Clip(0)->keys.size(), 2u);
            kepCharacterKey* duplicate = Clip(0)->keys[1].get();
            EXPECT_EQ(source->matrix, sourceMatrix);
            EXPECT_FALSE(Selected(source));
            EXPECT_TRUE(Selected(duplicate));
            EXPECT_EQ(duplicate->matrix, sourceMatrix.Concat(Translate(1000, 0)));
            ASSERT_NE(duplicate->GetObject(), nullptr);
            EXPECT_EQ(duplicate->GetObject() == source->GetObject(), c.sharesObject);
            EXPECT_TRUE(lib->Contains(duplicate->GetObject()));
            // An own copy is a clone of the source's object: the same kind and bounds; a group's
            // inner objects are copies of their own too, all in the library.
            EXPECT_EQ(duplicate->GetObject()->GetType(), source->GetObject()->GetType());
            const RECT copyBounds = Bounds(duplicate->GetObject());
            EXPECT_TRUE(copyBounds.left == sourceBounds.left && copyBounds.top == sourceBounds.top &&
                        copyBounds.right == sourceBounds.right && copyBounds.bottom == sourceBounds.bottom);
            const std::vector<kepObj*> innerSource = Inner(source->GetObject());
            const std::vector<kepObj*> innerCopy = Inner(duplicate->GetObject());
            ASSERT_EQ(innerCopy.size(), innerSource.size());
            for (size_t i = 0; i < innerCopy.size(); ++i) {
                EXPECT_EQ(innerCopy[i] == innerSource[i], c.sharesObject) << i;
                EXPECT_TRUE(lib->Contains(innerCopy[i])) << i;
            }
        } else {
            // The moved duplicate part is the selection; the source part went back into the
            // drawing.
            EXPECT_EQ(ed->GetSelection().size(), 1u);
            ASSERT_EQ(drawing->Attached().size(), 1u);
            EXPECT_NE(drawing->Attached()[0].get(), sourcePart);
            EXPECT_EQ(Clip(1)->keys.size(), 0u);
        }
        const std::vector<uint8_t> after = Bytes();
        EXPECT_NE(after, before);

        ASSERT_TRUE(Undo());
        EXPECT_EQ(lib->GetCount(), objectsBefore);
        EXPECT_EQ(Bytes(), before);
        ASSERT_TRUE(Redo());
        EXPECT_EQ(lib->GetCount(), objectsBefore + c.newObjects);
        EXPECT_EQ(Bytes(), after);
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Bytes(), before);
    }
}

}  // namespace
