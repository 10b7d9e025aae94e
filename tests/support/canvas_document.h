#pragma once
// A document of known shapes for the canvas's tests and benchmarks: one scene, one layer, one
// frame holding `shapes` shape-clip instances (outlined rectangles of varied colours and sizes,
// some half transparent) spread over a stage of the given size, made current in the process's
// data keeper. Editors made afterwards (InitDocument) show it.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

namespace test_canvas {

struct KnownShapesDocument {
    KnownShapesDocument(int32_t shapes, int32_t stageWidth, int32_t stageHeight)
    {
        RegisterTimelineTypes();
        if (FindSubject(kSubjectSelect) == nullptr)
            RegisterStandardSubjects(*CMySubjectManager::GetInstance());
        kepDataKeeper::Release();
        keeper = kepDataKeeper::GetInstance();
        scene = std::make_unique<kepScene>();
        scene->AddLayer(std::make_unique<kepLayer>("layer", 1));
        scene->SetCurrentLayerIndex(0);
        keeper->SetCurrentClip(scene.get());
        kepFrameClip* clip = scene->layers[0]->clips[0].get();
        // Twips: the shapes stay on the stage, each at least 30 x 25 pixels.
        const int32_t spanX = std::max(stageWidth * 20 - 1600, 1), spanY = std::max(stageHeight * 20 - 1300, 1);
        for (int32_t i = 0; i < shapes; ++i) {
            auto s = std::make_unique<kepShape>();
            auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
            fill->color = kepColor(uint8_t(i * 37 + 20), uint8_t(i * 91 + 60), uint8_t(255 - i * 13), i % 4 == 3 ? 128 : 255);
            const int32_t w = 600 + (i % 7) * 150, h = 500 + (i % 5) * 120;
            s->MakeRect(RECT{0, 0, w, h}, std::move(fill), std::make_unique<kepLineStyle>(20 + (i % 3) * 20, kepColor(0, 0, 0, 255)));
            kepObj* obj = keeper->GetDocumentLibrary()->Add(std::make_unique<kepMCObj>(std::move(s)));
            const int32_t x = int32_t((int64_t{i} * 7919 + 300) % spanX), y = int32_t((int64_t{i} * 10477 + 200) % spanY);
            clip->AddInstance(obj, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, y), kepCxform(), 0, nullptr);
        }
    }
    ~KnownShapesDocument()
    {
        keeper->SetCurrentClip(nullptr);
        scene.reset();
        kepDataKeeper::Release();
    }
    KnownShapesDocument(const KnownShapesDocument&) = delete;
    KnownShapesDocument& operator=(const KnownShapesDocument&) = delete;

    kepDataKeeper* keeper = nullptr;
    std::unique_ptr<kepScene> scene;
};

}  // namespace test_canvas
