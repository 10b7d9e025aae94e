#pragma once
// The selection document (selection_fixture.h) with the document's settings record owning its
// scene, and an observer that records every "ChangeMovie" change with its values.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "timeline/docsettings.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "tests/editor/selection_fixture.h"

struct MovieChange {
    int32_t kind;
    NotifyArg values[5];
};

class ChangeMovieRecorder : public CObserver {
public:
    void Update(NotifyArg arg) override
    {
        auto* s = reinterpret_cast<CSubjectChangeMovie*>(arg);
        MovieChange c{s->GetKind(), {}};
        for (int i = 0; i < 5; ++i)
            c.values[i] = s->GetValue(i);
        heard.push_back(c);
    }
    std::vector<int32_t> Kinds() const
    {
        std::vector<int32_t> k;
        for (const auto& c : heard)
            k.push_back(c.kind);
        return k;
    }
    std::vector<MovieChange> heard;
};

class CommandTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        // The settings own the document's scene (the stage commands walk it); the fixture's
        // `scene` keeps a second, non-owning handle released again in TearDown.
        settings = std::make_unique<DocSettings>();
        settings->scene.reset(scene.get());
        FindSubject(kSubjectChangeMovie)->Attach(&movieHeard);
        FindSubject(kSubjectTransform)->Attach(&transformHeard);
        FindSubject(kSubjectChangeMainMovie)->Attach(&mainMovieHeard);
    }
    void TearDown() override
    {
        TShapeEditor::ReleaseInstance();
        (void)settings->scene.release();
        SelectionTest::TearDown();
        settings.reset();
    }
    void ClearAll()
    {
        ClearRecords();
        movieHeard.heard.clear();
        transformHeard.heard.clear();
        mainMovieHeard.heard.clear();
    }
    // Kind-0 characters naming the keys.
    static kepCharacterList KeysList(const std::vector<kepCharacterKey*>& keys)
    {
        kepCharacterList list;
        for (kepCharacterKey* k : keys)
            list.push_back(std::make_unique<kepCharacter>(k));
        return list;
    }
    // The keys of a frame clip, in drawing order.
    static std::vector<kepCharacterKey*> Order(const kepFrameClip* clip)
    {
        std::vector<kepCharacterKey*> out;
        for (const auto& k : clip->keys)
            out.push_back(k.get());
        return out;
    }
    bool Undo() { return ed->GetCommands().SafeUndo(); }
    bool Redo() { return ed->GetCommands().SafeRedo(); }
    bool Do(TCommandPtr c) { return ed->DoCommand(std::move(c)); }
    void SelectOnly(const std::vector<kepCharacterKey*>& keys)
    {
        for (auto& layer : scene->layers)
            for (auto& clip : layer->clips)
                for (auto& k : clip->keys)
                    k->SetSelected(false);
        for (kepCharacterKey* k : keys)
            k->SetSelected(true);
        ed->OnSelectionChanged();
    }

    std::unique_ptr<DocSettings> settings;
    ChangeMovieRecorder movieHeard;
    Recorder transformHeard, mainMovieHeard;
};
