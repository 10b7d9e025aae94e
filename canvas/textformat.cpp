/*
 * Copies the look of one text object and lays it over another, for use by the format painter.
 * Capture takes a snapshot that no longer depends on the source text; apply changes the effect
 * first and the character format second, each as a step of the caller's command group.
 */
#include "canvas/textformat.h"

#include "app/ribbon/textformatcmd.h"
#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/textcmds.h"
#include "text/effects.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {

// Gives null for a null key, a key without an object and an object of another kind, so both
// callers need a single test.
kepText* TextOfKey(kepCharacterKey* key)
{
    kepObj* obj = key != nullptr ? key->GetObject() : nullptr;
    return obj != nullptr && obj->IsKindOf(kepObjText) ? dynamic_cast<kepText*>(obj) : nullptr;
}

}  // namespace

bool CaptureTextFormat(kepCharacterKey* key, TTextFormat& out)
{
    kepText* text = TextOfKey(key);
    if (text == nullptr) return false;
    auto data = std::make_shared<TTextFormatData>();
    // Cloned, so later edits of the source text do not alter the captured format.
    if (text->textTrans) data->effect = text->textTrans->Clone();
    data->mask = text->GetEditor().GetSelectionCharFormat(data->charFormat);
    out.data = std::move(data);
    return true;
}

bool ApplyTextFormat(TCommandGroup& group, kepCharacterKey* key, const TTextFormat& format)
{
    kepText* text = TextOfKey(key);
    const auto* data = static_cast<const TTextFormatData*>(format.data.get());
    if (text == nullptr || data == nullptr) return false;
    TEditorLock lock;
    // The effect: the target's goes, the source's (if any) comes; one command records both.
    auto transform = std::make_unique<CCmdTransformText>(key);
    if (text->textTrans) {
        // The text keeps its box: the straight text is laid out in its own rectangle.
        text->textTrans.reset();
        text->bounds = text->layoutRect;
    }
    if (data->effect) {
        text->SetTextTrans(data->effect.get());
        text->storedRegion = text->layoutRect;
    }
    text->effectDirty = 1;
    text->RebuildEffectClip();
    // The command was created before the effect was touched and is added only now, so it spans the
    // whole change.
    const bool effectDone = group.Add(std::move(transform));
    // The character format over the whole text.
    const uint32_t fields = data->mask & (kTEMaskFace | kTEMaskSize | kTEMaskBold | kTEMaskItalic);
    bool formatDone = false;
    if (fields != 0) {
        if (TCommandPtr step = MakeWholeTextFormatStep(*text, data->charFormat, fields))
            formatDone = group.Add(std::move(step));
    }
    return effectDone || formatDone;
}

void InstallTextFormatSeams()
{
    g_captureTextFormat = &CaptureTextFormat;
    g_applyTextFormat = &ApplyTextFormat;
}
