/*
 * Backs the effect settings sheet: each of the four dialogs loads one filter kind from the first
 * selected key into plain values, and user changes go from those values into the key's live
 * filter. Init must run before any edit, because it takes the snapshot that both closing paths
 * depend on. Finish then either moves the snapshots into one history group or uses them to put the
 * filters back. The dialogs share one target key, while the sheet owns them and settles the colour
 * mixer's groups in the same call.
 */
#include "panels/effectsheet.h"

#include <algorithm>

#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/filtercmds.h"
#include "editor/shapeeditor.h"
#include "panels/colormixer.h"
#include "panels/effectpresets.h"
#include "swf/swffilter.h"
#include "timeline/charkey.h"
#include "timeline/filterentry.h"

namespace {
// This order fixes both the slots of m_dialogs and the order in which Finish adds the filter
// commands to the group.
constexpr uint8_t kDialogOrder[4] = {kSheetShadow, kSheetBevel, kSheetGlow, kSheetReflection};

// Only the first selection entry counts. When it is missing or is not a key, the result is null
// and the dialogs show defaults without editing anything.
kepCharacterKey* FirstKey(TShapeEditor* editor)
{
    if (editor == nullptr) return nullptr;
    kepCharacterList& selection = editor->GetSelection();
    if (selection.empty() || selection[0] == nullptr || selection[0]->kind != kepCharacter::kKey) return nullptr;
    return selection[0]->key;
}

// Sets the colours by the filter's actual class. An empty list leaves the record's colours alone,
// and a bevel given one colour changes its highlight but keeps its shadow.
void SetFilterColors(CSWFFilter& filter, const std::vector<uint32_t>& colors)
{
    if (colors.empty()) return;
    if (auto* s = dynamic_cast<CSWFFilterShadow*>(&filter)) s->color = colors[0];
    if (auto* g = dynamic_cast<CSWFFilterGlow*>(&filter)) g->color = colors[0];
    if (auto* b = dynamic_cast<CSWFFilterBevel*>(&filter)) {
        b->highlightColor = colors[0];
        if (colors.size() > 1) b->shadowColor = colors[1];
    }
}
}  // namespace

CEffectDialogCore::CEffectDialogCore(uint8_t filterId, kepCharacterKey* target, uint32_t background)
    : m_filterId(filterId), m_target(target), m_background(background)
{
}

CEffectDialogCore::~CEffectDialogCore() = default;

bool CEffectDialogCore::IsOn() const { return FindEffectFilter(m_target, m_filterId) != nullptr; }

void CEffectDialogCore::Init()
{
    // An entry that holds no filter takes the same path as no entry at all, so the controls still
    // receive usable defaults.
    const kepFilterEntry* entry = FindEffectFilter(m_target, m_filterId);
    if (entry != nullptr && entry->filter != nullptr) {
        if (m_filterId == kSheetReflection) {
            if (auto* r = dynamic_cast<const CSWFFilterReflection*>(entry->filter.get())) reflection = ReadReflectionValues(*r);
        } else {
            values = ReadEffectValues(*entry->filter, EffectRounding::Sheet);
            colors = EffectFilterColors(*entry->filter);
        }
    } else {
        // The class defaults with colours derived from the object, shown only: the model stays.
        kepFilterEntry temporary;
        CreateFilterOfType(temporary, m_filterId);
        if (m_filterId == kSheetReflection) {
            if (auto* r = dynamic_cast<const CSWFFilterReflection*>(temporary.filter.get())) reflection = ReadReflectionValues(*r);
        } else if (temporary.filter != nullptr) {
            values = ReadEffectValues(*temporary.filter, EffectRounding::Sheet);
            // Without a target there is no object colour to start from, so opaque black is the
            // base.
            const uint32_t base = m_target != nullptr ? EffectBaseColor(m_target, m_background) : 0xFF000000u;
            if (m_filterId == kSheetShadow) colors = {DeriveShadowColor(base)};
            else if (m_filterId == kSheetGlow) colors = {DeriveGlowColor(base)};
            else {
                const BevelColors b = DeriveBevelColors(base);
                colors = {b.highlight, b.shadow};
            }
        }
    }
    // The snapshot has to be made while the filter is still untouched, since cancelling returns to
    // this state. A dialog without a target never gets one and so adds nothing to the history.
    if (m_target != nullptr) m_pending = std::make_unique<CCmdChangeFilterProperty>(m_target, m_filterId);
}

void CEffectDialogCore::EnableEffect(bool on)
{
    if (m_target == nullptr) return;
    if (!on) {
        // The dialog's own values and colours survive the removal, so switching the effect on
        // again brings back the same settings.
        RemoveEffectFilter(m_target, m_filterId);
        return;
    }
    // Leaving here when the effect is already on prevents a second entry of the same kind.
    if (IsOn()) return;
    auto entry = std::make_unique<kepFilterEntry>();
    CreateFilterOfType(*entry, m_filterId);
    if (entry->filter == nullptr) return;
    auto& list = m_target->filterEntries;
    if (m_filterId == kSheetReflection)
        list.push_back(std::move(entry));  // the sheet keeps the reflection last
    else
        list.insert(list.begin(), std::move(entry));
    // WriteValues looks up the first entry of the kind, which is the one just inserted because
    // IsOn found none before.
    WriteValues();
}

bool CEffectDialogCore::WriteValues()
{
    kepFilterEntry* entry = FindEffectFilter(m_target, m_filterId);
    if (entry == nullptr || entry->filter == nullptr) return false;
    if (m_filterId == kSheetReflection) {
        auto* r = dynamic_cast<CSWFFilterReflection*>(entry->filter.get());
        if (r == nullptr) return false;
        WriteReflectionValues(*r, reflection);
        return true;
    }
    SetFilterColors(*entry->filter, colors);
    WriteEffectValues(*entry->filter, values, EffectRounding::Sheet);
    return true;
}

std::unique_ptr<CCmdChangeFilterProperty> CEffectDialogCore::TakePending() { return std::move(m_pending); }

void CEffectDialogCore::RevertPending()
{
    if (!m_pending) return;
    // Moving the command into a local empties m_pending first, so a second call finds nothing to
    // revert.
    std::unique_ptr<CCmdChangeFilterProperty> pending = std::move(m_pending);
    pending->Execute();
    pending->Unexecute();
}

CEffectSheetCore::CEffectSheetCore(TShapeEditor* editor, CColorMixerCore* mixer) : m_editor(editor), m_mixer(mixer)
{
    kepCharacterKey* target = FirstKey(editor);
    const uint32_t background = editor != nullptr ? editor->GetReferenceColor() : 0xFFFFFF;
    // All four dialogs are built on the same key, read once here; a later change of selection does
    // not retarget them.
    for (size_t i = 0; i < 4; ++i) m_dialogs[i] = std::make_unique<CEffectDialogCore>(kDialogOrder[i], target, background);
}

CEffectSheetCore::~CEffectSheetCore()
{
    try {
        // A sheet destroyed without an explicit Finish counts as cancelled.
        if (!m_finished) Finish(false);
    } catch (...) {
        // The editor's checks report a failed restore; the destructor must not throw.
    }
}

CEffectDialogCore& CEffectSheetCore::Dialog(uint8_t filterId)
{
    for (auto& d : m_dialogs)
        if (d->FilterId() == filterId) return *d;
    // An id that none of the dialogs carries yields the shadow dialog, so the returned reference
    // is valid for every input.
    return *m_dialogs[0];
}

std::vector<CEffectDialogCore*> CEffectSheetCore::Dialogs()
{
    std::vector<CEffectDialogCore*> out;
    for (auto& d : m_dialogs) out.push_back(d.get());
    return out;
}

void CEffectSheetCore::InitDialogs()
{
    // A dialog that already holds a snapshot is skipped. Running Init again would replace the
    // snapshot with the edited state, and cancelling would then keep the edits.
    for (auto& d : m_dialogs)
        if (d->Pending() == nullptr) d->Init();
}

bool CEffectSheetCore::Finish(bool ok)
{
    if (m_finished) return false;
    // Set before any work, so a repeated call, or the destructor after a throw, does not process
    // the pending changes twice.
    m_finished = true;
    TEditorLock lock;
    // The mixer withdraws its pending groups before they are taken over, ahead of both the OK and
    // the Cancel path.
    if (m_mixer != nullptr) m_mixer->WithdrawPending();
    std::unique_ptr<TCommandGroupX> fill = m_mixer != nullptr ? m_mixer->TakePendingFillGroup() : nullptr;
    std::unique_ptr<TCommandGroupX> line = m_mixer != nullptr ? m_mixer->TakePendingLineGroup() : nullptr;
    // Counts pending commands, not changed values: four initialised dialogs with a target plus a
    // fill group give 5.
    size_t count = (fill ? 1 : 0) + (line ? 1 : 0);
    for (auto& d : m_dialogs)
        if (d->Pending() != nullptr) ++count;
    if (!ok) {
        // The fill and line groups are simply destroyed on return, while the filters need an
        // active restore because the dialogs edited the key directly.
        for (auto& d : m_dialogs) d->RevertPending();
        return false;
    }
    if (count == 0 || m_editor == nullptr) return false;
    auto group = std::make_unique<TCommandGroupX>(0);
    if (fill) group->Add(std::move(fill));
    if (line) group->Add(std::move(line));
    // Shadow, bevel, glow, reflection: each snapshot records the state the sheet left.
    for (auto& d : m_dialogs)
        if (auto p = d->TakePending()) group->Add(std::move(p));
    return m_editor->DoCommand(std::move(group));
}
