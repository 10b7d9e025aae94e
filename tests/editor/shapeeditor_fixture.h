/*
 * Gives each editor test a new process-wide editor and subject registry, and writes down what the
 * editor sends out. SetUp drops both singletons, registers the standard subjects, attaches the
 * three recorders and only then creates the editor, whose view hooks become lambdas that fill the
 * fixture's fields. A test prepares its document, calls ClearRecords to forget what that caused,
 * runs an edit and reads the fields.
 */
#pragma once
// The process's editor over a fresh subject registry, with recording view hooks: every rectangle
// rendered into the back buffer, every paint, every scroll-bar setting and every tool matrix.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "tests/editor/editor_fakes.h"
#include "tests/support/temp_folder.h"

struct ScrollBarCall {
    bool horizontal;
    int32_t max, page, position;
};

class ShapeEditorTest : public test_files::TempFolder {
public:
    void SetUp() override
    {
        TempFolder::SetUp();
        TShapeEditor::ReleaseInstance();
        CMySubjectManager::ReleaseInstance();
        RegisterStandardSubjects(*CMySubjectManager::GetInstance());
        FindSubject(kSubjectSelect)->Attach(&selectHeard);
        FindSubject(kSubjectZoom)->Attach(&zoomHeard);
        FindSubject(kSubjectChangeCurLayer)->Attach(&layerHeard);
        ed = TShapeEditor::GetInstance();
        ed->GetCommands().SetDataFolder(Path("data"));
        ed->GetCommands().SetFatalErrorReporter([this](const std::string& m) { faults.push_back(m); });
        TEditorViewHooks& h = ed->GetViewHooks();
        h.renderRect = [this](const RECT& r) { rendered.push_back(r); };
        h.paintView = [this] { ++paints; };
        h.setScrollBar = [this](bool horizontal, int32_t max, int32_t page, int32_t pos, bool) {
            scrollBars.push_back({horizontal, max, page, pos});
        };
        h.setToolMatrices = [this](const kepMatrix&) { ++toolMatrixCalls; };
    }
    void TearDown() override
    {
        // The editor goes while the vectors and recorders its hooks write to still exist, because
        // the lambdas hold this fixture's address.
        TShapeEditor::ReleaseInstance();
        CMySubjectManager::ReleaseInstance();
        TempFolder::TearDown();
    }
    // Leaves faults alone, so a test that counts reported errors has to empty that list itself.
    void ClearRecords()
    {
        rendered.clear();
        paints = 0;
        scrollBars.clear();
        toolMatrixCalls = 0;
        selectHeard.heard.clear();
        zoomHeard.heard.clear();
        layerHeard.heard.clear();
    }

    TShapeEditor* ed = nullptr;
    std::vector<RECT> rendered;
    int paints = 0;
    std::vector<ScrollBarCall> scrollBars;
    int toolMatrixCalls = 0;
    Recorder selectHeard, zoomHeard, layerHeard;
    std::vector<std::string> faults;
};
