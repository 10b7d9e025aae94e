#pragma once
// A small document for the selection tests: a scene of two one-frame layers (index 0 the top
// one) as the keeper's current clip, shape-clip instances placed from the document library and a
// drawing shape on the bottom layer. The view is 100 % with the origin at (0, 0), so the canvas
// pixel (x, y) is the logical point (20x, 20y).

#include <memory>
#include <vector>

#include "timeline/docsettings.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "tests/editor/shapeeditor_fixture.h"
#include "timeline/keeper.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"

inline std::unique_ptr<kepShape> SolidRect(const RECT& r, kepColor colour = kepColor(255, 0, 0, 255))
{
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = colour;
    s->MakeRect(r, std::move(fill), nullptr);
    return s;
}

inline kepMatrix Translate(int32_t x, int32_t y) { return kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, y); }

class SelectionTest : public ShapeEditorTest {
public:
    void SetUp() override
    {
        ShapeEditorTest::SetUp();
        RegisterTimelineTypes();
        kepDataKeeper::Release();
        keeper = kepDataKeeper::GetInstance();
        lib = keeper->GetDocumentLibrary();
        scene = std::make_unique<kepScene>();
        scene->AddLayer(std::make_unique<kepLayer>("top", 1));
        scene->AddLayer(std::make_unique<kepLayer>("bottom", 1));
        scene->SetCurrentLayerIndex(0);
        keeper->SetCurrentClip(scene.get());
        // A 1000-twip square shape clip to place.
        square = lib->Add(std::make_unique<kepMCObj>(SolidRect(RECT{0, 0, 1000, 1000}, kepColor(0, 0, 255, 255))));
        ed->SetClientSize(400, 300);
        ClearRecords();
    }
    void TearDown() override
    {
        TShapeEditor::ReleaseInstance();  // the history goes before the document it points into
        keeper->SetCurrentClip(nullptr);
        scene.reset();
        kepDataKeeper::Release();
        ShapeEditorTest::TearDown();
    }

    kepFrameClip* Clip(size_t layer, size_t index = 0) { return scene->layers[layer]->clips[index].get(); }
    // A square instance at (x, y) logical on the layer.
    kepCharacterKey* Place(size_t layer, int32_t x, int32_t y)
    {
        return Clip(layer)->AddInstance(square, Translate(x, y), kepCxform(), 0, nullptr);
    }
    // The bottom layer's drawing: two separate red squares, (0, 4000)-(1000, 5000) and
    // (2000, 4000)-(3000, 5000).
    kepShape* Drawing()
    {
        auto s = SolidRect(RECT{0, 4000, 1000, 5000});
        auto second = SolidRect(RECT{2000, 4000, 3000, 5000});
        s->Merge(*second);
        Clip(1)->SetShape(std::move(s));
        ed->OnSelectionChanged();
        ClearRecords();
        return Clip(1)->GetShape();
    }
    // The document as stored: library and scene.
    std::vector<uint8_t> Bytes()
    {
        oBinStream out;
        WriteDocument(out, *lib, *scene);
        return out.GetBuffer();
    }
    // What an undo must give back: the document's bytes without the symbol counter (copies and
    // new groups use numbers up), then the stage size and background. Clip objects cache their
    // bounds when asked; they are refreshed first, so a query a step made shows as no change.
    std::vector<uint8_t> StoredState(const DocSettings& settings)
    {
        for (size_t i = 0; i < lib->GetCount(); ++i) {
            RECT r{};
            lib->GetAt(i)->GetBounds(&r);
        }
        const uint32_t counter = lib->GetSymbolCounter();
        lib->SetSymbolCounter(0);
        auto b = Bytes();
        lib->SetSymbolCounter(counter);
        oBinStream s;
        s.WriteInt(settings.canvasWidth).WriteInt(settings.canvasHeight).WriteInt(settings.background);
        b.insert(b.end(), s.GetBuffer().begin(), s.GetBuffer().end());
        return b;
    }
    size_t HistoryCount() { return ed->GetCommands().GetCount(); }
    size_t SelectedParts(const kepShape& container) { return container.Attached().size(); }
    static bool Selected(const kepCharacterKey* key) { return key->IsSelected(); }
    // The canvas pixel of a logical point.
    static POINT Px(int32_t x, int32_t y) { return POINT{x / 20, y / 20}; }

    kepDataKeeper* keeper = nullptr;
    kepLibrary* lib = nullptr;
    std::unique_ptr<kepScene> scene;
    kepMCObj* square = nullptr;
};
