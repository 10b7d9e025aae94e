// Pastes arbitrary bytes as the canvas clipboard's object stream into a small document (a scene
// of one layer, a shape clip, a group and an instance of each). A paste that is refused or finds
// nothing to paste leaves the document bytes and the undo history as they were; a paste that
// succeeds is one undo step, and undoing it gives back the document's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "canvas/clipboard.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "text/text.h"
#include "timeline/frameclip.h"
#include "timeline/keeper.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace {

struct World {
    std::unique_ptr<kepScene> scene;
    kepLibrary* lib = nullptr;
    TShapeEditor* ed = nullptr;

    World()
    {
        RegisterStandardSubjects(*CMySubjectManager::GetInstance());
        kepDataKeeper* keeper = kepDataKeeper::GetInstance();
        lib = keeper->GetDocumentLibrary();
        scene = std::make_unique<kepScene>();
        scene->AddLayer(std::make_unique<kepLayer>("layer", 1));
        keeper->SetCurrentClip(scene.get());
        auto shape = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(0, 0, 255, 255);
        shape->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), nullptr);
        kepMCObj* square = lib->Add(std::make_unique<kepMCObj>(std::move(shape)));
        square->name = "Square";
        auto group = std::make_unique<kepMCObj>(kepObjGroup);
        auto mc = std::make_unique<kepMovieClip>();
        kepLayer* layer = mc->AddLayer(std::make_unique<kepLayer>("l", 1));
        layer->clips[0]->AddInstance(square, kepMatrix(), kepCxform(), 0, nullptr);
        group->SetMovieClip(std::move(mc));
        kepMCObj* g = lib->Add(std::move(group));
        g->name = "Group";
        kepFrameClip* clip = scene->layers[0]->clips[0].get();
        clip->AddInstance(square, kepMatrix(1, 1, 0, 0, 100, 100), kepCxform(), 0, nullptr);
        clip->AddInstance(g, kepMatrix(1, 1, 0, 0, 2000, 100), kepCxform(), 0, nullptr);
        ed = TShapeEditor::GetInstance();
        ed->SetClientSize(400, 300);
    }

    // The document bytes, every object's cached bounds taken afresh first (the cache follows the
    // last bounds query, not the last change).
    std::vector<uint8_t> Bytes() const
    {
        for (const auto& obj : lib->GetObjects()) {
            RECT r{};
            obj->GetBounds(&r);
        }
        oBinStream out;
        WriteDocument(out, *lib, *scene);
        return out.ToVector();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World();  // lives for the whole run
    if (size > (1u << 20)) return 0;
    const std::vector<uint8_t> before = world->Bytes();
    TCommands& history = world->ed->GetCommands();
    const size_t steps = history.GetCount();
    const PasteResult r = PasteObjectStream(std::vector<uint8_t>(data, data + size), (size & 1) != 0);
    if (r != PasteResult::Pasted) {
        if (world->Bytes() != before || history.GetCount() != steps) std::abort();
        return 0;
    }
    if (history.GetCount() != steps + 1) std::abort();
    if (!history.Undo() || world->Bytes() != before) std::abort();
    history.Clear();
    return 0;
}
