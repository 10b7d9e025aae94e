#pragma once
// The engine side of the effect settings sheet: one effect dialog's values and its pending filter
// command (CEffectDialogCore), and the sheet's close (CEffectSheetCore), which withdraws the
// colour page's groups and either hands every pending change to the history as one step (OK) or
// puts the filters back as they were (Cancel).
//
// A dialog reads its filter into the controls' ranges without touching the record; the record
// changes only when the user changes a value of an effect that is on. The sheet rounds strength
// as (p * 256) / 100 and reads it back by >> 8 (41 % -> 104 -> 40 %).
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "panels/effectunits.h"

class CCmdChangeFilterProperty;
class CColorMixerCore;
class TShapeEditor;
class kepCharacterKey;

// The SWF filter ids of the sheet's four effects.
inline constexpr uint8_t kSheetShadow = 0, kSheetGlow = 2, kSheetBevel = 3, kSheetReflection = 8;

class CEffectDialogCore {
public:
    // target: non-owning, a key of the document (null: the dialog changes nothing).
    // background: the stage colour (COLORREF) new colours are derived against.
    CEffectDialogCore(uint8_t filterId, kepCharacterKey* target, uint32_t background);
    ~CEffectDialogCore();
    CEffectDialogCore(const CEffectDialogCore&) = delete;
    CEffectDialogCore& operator=(const CEffectDialogCore&) = delete;

    uint8_t FilterId() const { return m_filterId; }
    kepCharacterKey* Target() const { return m_target; }
    // Reads the target's filter of the kind (or the class defaults with derived colours) into the
    // values and makes the pending command (a snapshot of the kind's filter).
    void Init();
    // Whether the target has a filter of the kind.
    bool IsOn() const;

    EffectValues values;
    ReflectionValues reflection;
    std::vector<uint32_t> colors;  // packed r | g << 8 | b << 16 | a << 24; the bevel's highlight first

    // On: a new filter of the kind with the class defaults and the current values, in a new entry
    // at the front (reflection: at the end). Off: the first entry of the kind is removed.
    void EnableEffect(bool on);
    // Writes the values into the target's filter of the kind; nothing when the effect is off.
    // False when nothing was written.
    bool WriteValues();

    CCmdChangeFilterProperty* Pending() const { return m_pending.get(); }
    std::unique_ptr<CCmdChangeFilterProperty> TakePending();
    // Cancel: the pending command is executed and undone (the filters as before the sheet) and
    // dropped.
    void RevertPending();

private:
    uint8_t m_filterId;
    kepCharacterKey* m_target;  // non-owning
    uint32_t m_background;
    std::unique_ptr<CCmdChangeFilterProperty> m_pending;
};

class CEffectSheetCore {
public:
    // editor, mixer: non-owning; both outlive the core. mixer may be null.
    CEffectSheetCore(TShapeEditor* editor, CColorMixerCore* mixer);
    ~CEffectSheetCore();
    CEffectSheetCore(const CEffectSheetCore&) = delete;
    CEffectSheetCore& operator=(const CEffectSheetCore&) = delete;

    // Shadow, bevel, glow and reflection, in the effect page's order; built on the editor's
    // selection (its first entry's key).
    CEffectDialogCore& Dialog(uint8_t filterId);
    std::vector<CEffectDialogCore*> Dialogs();
    // Makes every dialog's pending command (the page was shown).
    void InitDialogs();

    // The end of the sheet: withdraws the colour page's groups, then OK with at least one pending
    // change hands them (fill, line, shadow, bevel, glow, reflection) to the history as one step;
    // Cancel drops the colour groups and restores every filter. True when a step was recorded.
    bool Finish(bool ok);

private:
    TShapeEditor* m_editor;   // non-owning
    CColorMixerCore* m_mixer; // non-owning
    std::unique_ptr<CEffectDialogCore> m_dialogs[4];
    bool m_finished = false;
};
