/*
 * Lets the user type and edit text directly on the canvas. A press opens the text under the
 * pointer or creates a new one; the editing core then handles keys, mouse and input method, and
 * calls back into the tool as its view to draw characters, fill rectangles and place the caret.
 * Those callbacks mostly just ask for a repaint; OnPaint alone builds the picture. Each edit
 * starts by marking the library's fonts and ends in CommitEdit or CancelEdit, which turn the whole
 * edit into at most one document command. The flag editing_ gates nearly every path, and it
 * changes before notifications go out so that re-entrant calls see the right state.
 */
#include "canvas/tooltext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "canvas/designinput.h"
#include "editor/command.h"
#include "editor/instancecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "editor/textcmds.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "platform/profile.h"
#include "platform/vk.h"
#include "render/device.h"
#include "text/font.h"
#include "text/tecommands.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {

// The drag entries are reached through RunDragLoop, which OnLButtonDown starts. The capability
// query is matched by a registered message instead of a fixed number.
constexpr EventMapEntry kTextToolEntries[] = {
    EVENT_ENTRY(CM_SETFOCUS, &CToolText::OnSetFocus),
    EVENT_ENTRY(CM_KILLFOCUS, &CToolText::OnKillFocus),
    EVENT_ENTRY(CM_LBUTTONDBLCLK, &CToolText::OnLButtonDblClk),
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolText::OnLButtonDown),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolText::OnDragBegin),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolText::OnDragMove),
    EVENT_ENTRY(CM_KEYDOWN, &CToolText::OnKeyDown),
    EVENT_ENTRY(CM_SETCURSOR, &CToolText::OnSetCursor),
    EVENT_ENTRY(CM_PAINT, &CToolText::OnPaint),
    EVENT_ENTRY(CM_CHAR, &CToolText::OnChar),
    EVENT_ENTRY(CM_ACTIVATE, &CToolText::OnActivate),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolText::OnCapabilities),
    EVENT_ENTRY(CM_IME_COMPOSITION, &CToolText::OnImeComposition),
};

const TPenSpec kFramePen{TPenStyle::Solid, 1, kepColor(0, 0, 0, 255)};

// Saturates instead of wrapping. Callers add in 64 bits first, so 2147483647 + 40 becomes
// INT32_MAX and not a negative coordinate.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Moves every side outward by the same distance: {0, 0, 100, 60} grown by 20 is {-20, -20, 120,
// 80}.
RECT Grown(const RECT& r, int32_t by)
{
    return RECT{Clamp32(int64_t{r.left} - by), Clamp32(int64_t{r.top} - by), Clamp32(int64_t{r.right} + by),
                Clamp32(int64_t{r.bottom} + by)};
}

// The four corners of a rectangle, clockwise from the top left.
void Corners(const RECT& r, POINT out[4])
{
    out[0] = POINT{r.left, r.top};
    out[1] = POINT{r.right, r.top};
    out[2] = POINT{r.right, r.bottom};
    out[3] = POINT{r.left, r.bottom};
}

// A cxform that paints every pixel in one opaque colour (0x00BBGGRR).
kepCxform SolidColour(uint32_t colour)
{
    kepCxform c;
    // Zero multipliers drop the shape's own colour, so the addends alone decide the result:
    // 0x959595 gives 149 in each channel whatever the glyph's fill is.
    c.RedMult = c.GreenMult = c.BlueMult = 0.0f;
    c.RedAdd = static_cast<int32_t>(colour & 0xFF);
    c.GreenAdd = static_cast<int32_t>((colour >> 8) & 0xFF);
    c.BlueAdd = static_cast<int32_t>((colour >> 16) & 0xFF);
    return c;
}

// The callers here pass points already transformed into the target's twips, so they draw the
// result with an identity matrix. The caller owns the shape.
std::unique_ptr<kepShape> FilledPolygon(const POINT* points, int32_t count, const kepColor& colour)
{
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = colour;
    shape->MakePolygon(points, count, std::move(fill), nullptr);
    return shape;
}

// The box of the edit, in the region's space: the region, held down to the last line and 40
// twips below it, as a region that fits its lines is (a text read from a movie keeps a region
// that ends above its last line's bottom, and its glyphs there are still the text's).
RECT EditBox(const CTextEditBase& e)
{
    RECT box = e.GetRegion();
    const auto* lines = e.GetLines();
    if (lines != nullptr && !lines->empty()) {
        const CParagraph& last = *lines->back();
        // With a box top of 100, a bottom of 300 and a last line at 200 of height 60, the bottom
        // becomes 100 + 200 + 60 + 40 = 400. A region that is already taller keeps its bottom.
        box.bottom = Clamp32(std::max<int64_t>(box.bottom, int64_t{box.top} + last.topY + last.height + 40));
    }
    return box;
}

// How far glyphs may draw beyond the edit's box: the height of its first or last line, whichever
// is taller (a glyph drawn under its line, as some fonts draw an underscore, or above it).
int32_t InkReach(const CTextEditBase& e)
{
    // The floor of 20 equals the margin by which OnPaint grows the frame, so the painted picture
    // is never smaller than the frame, even for an edit without lines.
    const auto* lines = e.GetLines();
    if (lines == nullptr || lines->empty()) return 20;
    const int64_t reach = std::max<int64_t>(std::llabs(int64_t{lines->front()->height}), std::llabs(int64_t{lines->back()->height}));
    return Clamp32(std::max<int64_t>(reach, 20));
}

// Despite its name this does not move a value to the nearest bound: anything out of range becomes
// the fallback, so a MaxLength of 150 is read as 0, not 100.
int32_t ClampSetting(int32_t value, int32_t low, int32_t high, int32_t fallback)
{
    return value < low || value > high ? fallback : value;
}

}  // namespace

// The table is chained to the map of CMessageHandler, since CTool declares no map of its own.
const EventMap CToolText::s_eventMap{&CMessageHandler::s_eventMap, kTextToolEntries};

// One set for the process, created on first use. Each callback may be empty, so it is tested
// before it is called.
TTextToolServices& CToolText::Services()
{
    static TTextToolServices services;
    return services;
}

CToolText::CToolText()
{
    // The observer is what leads a tool switch to OnToolSwitched, and so to the commit of a
    // running edit.
    if (CSubject* s = FindSubject(kSubjectSwitchTool)) s->Attach(&switchObserver_);
    LoadSettings(GetProfile());
}

CToolText::~CToolText()
{
    // Detached before the members die; otherwise the subject would keep a pointer to a destroyed
    // observer and call it on the next tool switch.
    if (CSubject* s = FindSubject(kSubjectSwitchTool)) s->Detach(&switchObserver_);
    try {
        // An exception leaving a destructor would end the process, so a failed write is swallowed.
        SaveSettings(GetProfile());
    } catch (...) {
        // The settings stay as they were.
    }
    // An edit still running is dropped: its new text dies with the core, an existing text
    // forgets this view (the core detaches it).
}

// ---- settings ----

void CToolText::LoadSettings(const IProfile& p)
{
    // Fills the core's defaults, which new texts start from. Flags are reduced to 0 or 1, and
    // numbers out of range fall back to their defaults.
    TEEditTextProps& s = core_.settings;
    p.GetInt(kSection, "TextType", 0);  // read, but new texts are always static
    s.kind = 0;
    s.border = p.GetInt(kSection, "Border", 0) != 0 ? 1 : 0;
    s.canSelect = p.GetInt(kSection, "CanSelect", 0) != 0 ? 1 : 0;
    s.canEdit = p.GetInt(kSection, "CanEdit", 0) != 0 ? 1 : 0;
    s.maxLength = ClampSetting(p.GetInt(kSection, "MaxLength", 0), 0, 100, 0);
    s.lineType = 1;
    s.variableName.clear();
    TECharFormat& f = core_.defaultFormat;
    f.face = DefaultTextFace();
    // The profile holds the size in whole units of 20 twips: 24 becomes 480. The limits are tested
    // in twips, so 102 (2040) is the largest size accepted, and 103 (2060) falls back to 480. The
    // product is taken in 64 bits so that a wild profile value cannot overflow before the test.
    const int64_t size = int64_t{p.GetInt(kSection, "Font size", 24)} * 20;
    f.size = size < 20 || size > 2048 ? 480 : static_cast<int32_t>(size);
    f.bold = p.GetInt(kSection, "Bold", 0) != 0 ? 1 : 0;
    f.italic = p.GetInt(kSection, "Italic", 0) != 0 ? 1 : 0;
    f.spacing = ClampSetting(p.GetInt(kSection, "Char Spacing", 0), -600, 600, 0);
    // Called last, when the face and both styles are settled.
    if (const auto& read = Services().settingsRead) read(f.face, f.bold == 1, f.italic == 1);
}

void CToolText::SaveSettings(IProfile& p) const
{
    const TEEditTextProps& s = core_.settings;
    const TECharFormat& f = core_.defaultFormat;
    p.WriteInt(kSection, "TextType", s.kind);
    p.WriteInt(kSection, "Border", s.border);
    p.WriteInt(kSection, "CanSelect", s.canSelect);
    p.WriteInt(kSection, "CanEdit", s.canEdit);
    p.WriteInt(kSection, "MaxLength", s.maxLength);
    std::string face;
    // The profile takes a byte string, so each UTF-16 unit outside ASCII becomes one question
    // mark; a surrogate pair gives two.
    for (char16_t c : f.face) face.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    p.WriteString(kSection, "Font face", face);
    // The inverse of the factor used in LoadSettings. The division drops fractions: 490 twips is
    // saved as 24 and comes back as 480.
    p.WriteInt(kSection, "Font size", f.size / 20);
    p.WriteInt(kSection, "Bold", f.bold);
    p.WriteInt(kSection, "Italic", f.italic);
    p.WriteInt(kSection, "Char Spacing", f.spacing);
}

// ---- coordinates ----

POINT CToolText::ToLogical(int32_t x, int32_t y) const
{
    // Pixels become twips first (pixel 100 is 2000), then the view matrix takes them from the
    // screen to the document. TextToPixels runs the same way backwards, so the two must change
    // together.
    POINT p{Clamp32(int64_t{x} * 20), Clamp32(int64_t{y} * 20)};
    GetViewMatrix().TransformPoint(p);
    return p;
}

kepMatrix CToolText::TextToPixels()
{
    // The steps in order are text space to document by the placement matrix, document to screen
    // twips by the inverted view, and twips to pixels by 0.05, which is 1/20. A view that cannot
    // be inverted is replaced by the identity.
    kepMatrix toScreen;
    if (!GetViewMatrix().Invert(toScreen)) toScreen = kepMatrix();
    const kepMatrix pixels(0.05f, 0.05f, 0.0f, 0.0f, 0, 0);
    return core_.GetEditor().placementMatrix.Concat(toScreen).Concat(pixels);
}

// Passes no rectangle, because OnPaint rebuilds the whole picture anyway. Without a window there
// is nothing to repaint and the call does nothing.
void CToolText::Invalidate()
{
    if (CanvasWindow() != nullptr) CanvasWindow()->Invalidate(nullptr);
}

kepCharacterKey* CToolText::TextKeyAt(const POINT& pixel)
{
    TShapeEditor* ed = ToolEditor();
    const POINT logical = ToLogical(pixel.x, pixel.y);
    kepCharacterList& frame = ed->GetFrameCharacters();
    // Goes from the end of the list to its start, so where texts overlap, the later one in the
    // frame's list is found.
    for (size_t i = frame.size(); i-- > 0;) {
        kepCharacter& c = *frame[i];
        if (c.excluded || c.kind != kepCharacter::kKey || c.key == nullptr) continue;
        kepObj* obj = c.key->GetObject();
        if (obj == nullptr || !obj->IsKindOf(kepObjText)) continue;
        kepMatrix inverse;
        // The point is taken into the text's own space, so a rotated or scaled text is tested
        // against its plain bounds. A matrix without an inverse cannot be hit. Points on any of
        // the four edges count as inside.
        if (!c.matrix.Invert(inverse)) continue;
        POINT p = logical;
        inverse.TransformPoint(p);
        const RECT& b = obj->bounds;
        if (p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom) return c.key;
    }
    return nullptr;
}

// ---- the edit ----

void CToolText::BeginEditing(kepText* text)
{
    TShapeEditor* ed = ToolEditor();
    ed->SelectKeys(kepCharacterList());  // an empty selection: no history entry
    // Set before the core begins, because callbacks that arrive during the start, such as
    // OnSelChange, test it. The composition state is cleared as well: a leftover
    // compositionInserted_ would make the first composition undo a step it never made.
    editing_ = true;
    compositionInserted_ = false;
    compositionLength_ = 0;
    compositionCompleteAllowed_ = true;
    core_.BeginEditing(text);
    // The value 1 tells observers that an edit began; each way of ending one sends 0.
    NotifySubject(kSubjectTextInplaceEdit, 1);
    Invalidate();
}

// Remembers which fonts the library holds before the edit, so that TakeAddedFonts can tell apart
// those that measuring the text brings in. It must run before the core touches the text. The
// stored pointers are only compared, never followed.
void CToolText::MarkFonts()
{
    knownFonts_.clear();
    if (kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary())
        for (const auto& obj : lib->GetObjects())
            if (obj && obj->IsKindOf(kepObjFont)) knownFonts_.insert(obj.get());
    fontsMarked_ = true;
}

std::vector<std::unique_ptr<kepObj>> CToolText::TakeAddedFonts()
{
    std::vector<std::unique_ptr<kepObj>> out;
    kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    if (!fontsMarked_ || lib == nullptr) return out;
    // The mark serves once: after a commit has taken the fonts, the call in ForgetEdit finds no
    // mark and leaves the fonts that the command put back alone.
    fontsMarked_ = false;
    // Collected first and removed afterwards, since removing while looping would change the list
    // being walked.
    std::vector<kepObj*> added;
    for (const auto& obj : lib->GetObjects())
        if (obj && obj->IsKindOf(kepObjFont) && knownFonts_.count(obj.get()) == 0) added.push_back(obj.get());
    for (kepObj* font : added)
        if (std::unique_ptr<kepObj> taken = lib->Remove(font)) out.push_back(std::move(taken));
    knownFonts_.clear();
    return out;
}

void CToolText::DoWithAddedFonts(std::unique_ptr<TCommand> command, uint32_t nameId,
                                 std::unique_ptr<TCommand> first)
{
    TShapeEditor* ed = ToolEditor();
    // While CancelEdit has recordUndone_ set, the command is wrapped so that it enters the history
    // as a step already undone.
    const auto record = [this, ed](std::unique_ptr<TCommand> c) {
        if (recordUndone_) c = std::make_unique<CCmdRecordedUndone>(std::move(c));
        ed->DoCommand(std::move(c));
    };
    std::vector<std::unique_ptr<kepObj>> fonts = TakeAddedFonts();
    // With nothing to go along with it, the command is recorded by itself and not as a group of
    // one.
    if (fonts.empty() && !first) {
        record(std::move(command));
        return;
    }
    // The fonts the edit measured with join the library in the same undo step.
    auto group = std::make_unique<TCommandGroupX>(nameId);
    if (first) group->Add(std::move(first));
    // The fonts were removed from the library just before and are inserted again by commands,
    // which makes their arrival part of what Undo takes back.
    for (auto& font : fonts) group->Add(std::make_unique<CCmdInsertObj>(std::move(font)));
    // Children run as they are added; without the edit itself the group is taken back whole.
    if (!group->Add(std::move(command))) {
        group->Unexecute();
        return;
    }
    record(std::move(group));
}

// Takes a document point. The flag is raised before the core starts and lowered again if the core
// gives no text; no notification has been sent by then, so observers never hear of the failed
// start.
void CToolText::CreateTextAt(const POINT& logical)
{
    if (editing_) return;
    MarkFonts();
    editing_ = true;  // the core's new text begins editing at once
    compositionInserted_ = false;
    compositionLength_ = 0;
    compositionCompleteAllowed_ = true;
    ToolEditor()->SelectKeys(kepCharacterList());
    if (core_.StartNewText(logical.x, logical.y) == nullptr) {
        editing_ = false;
        return;
    }
    // No instance exists yet. WillChange reads this null as a sign that there is no earlier state
    // to keep.
    editedKey_ = nullptr;
    NotifySubject(kSubjectTextInplaceEdit, 1);
    Invalidate();
}

void CToolText::StartNewText(int32_t x, int32_t y)
{
    if (editing_) return;
    CreateTextAt(ToLogical(x, y));
}

void CToolText::BeginEditInstance(kepCharacterKey* key, const POINT* logical)
{
    // A running edit is committed before the key is looked at, so even a null key ends it.
    if (editing_) CommitEdit();
    if (key == nullptr) return;
    kepObj* obj = key->GetObject();
    if (obj == nullptr || !obj->IsKindOf(kepObjText)) return;
    auto* text = static_cast<kepText*>(obj);
    // The order matters from here: fonts are marked before anything measures, and the placement is
    // set before the press below is handed to the editor in document coordinates.
    MarkFonts();
    editedKey_ = key;
    text->GetEditor().placementMatrix = key->matrix;
    // The instance's own drawing goes while the tool draws the text being edited: first, so that
    // what the start of the edit redraws (the selection going) no longer draws the text.
    ToolEditor()->SetKeyEditedInPlace(key);
    BeginEditing(text);
    // Replays the press that opened the text, so the caret lands where the user clicked. Callers
    // without a point pass null and no press is replayed.
    if (logical != nullptr) text->GetEditor().OnLButtonDown(*logical, false);
    Invalidate();
}

// Copies the text as it was before the first change of an edit. Later calls see snapshotOwner_
// already set and return, otherwise the copy would hold half-edited content. Taking it this late
// spares an edit that changes nothing the cost of a copy.
void CToolText::WillChange()
{
    kepText* text = core_.GetEditedText();
    if (!editing_ || editedKey_ == nullptr || text == nullptr || snapshotOwner_ == text) return;
    snapshot_ = std::make_unique<kepTextSnapshot>(TakeTextSnapshot(*text));
    snapshotOwner_ = text;
}

// False means that there were changes but no fitting copy to go back to; CancelEdit then rebuilds
// the lines itself.
bool CToolText::RestoreSnapshot(kepText& text)
{
    if (snapshotOwner_ == nullptr) return true;  // nothing changed
    if (snapshotOwner_ != &text || !snapshot_) return false;
    RestoreTextSnapshot(text, *snapshot_);
    return true;
}

void CToolText::CommitIfEditing()
{
    if (editing_) CommitEdit();
}

// Shared end of every edit. Call it after the commands have run: DoWithAddedFonts has then used up
// the font mark, and only fonts no command claimed are destroyed here.
void CToolText::ForgetEdit()
{
    // Fonts that only the dropped or unchanged edit measured with leave the library again.
    TakeAddedFonts();
    ToolEditor()->SetKeyEditedInPlace(nullptr);
    editedKey_ = nullptr;
    snapshot_.reset();
    snapshotOwner_ = nullptr;
    compositionInserted_ = false;
    compositionLength_ = 0;
}

void CToolText::CommitEdit()
{
    if (!editing_) return;
    TShapeEditor* ed = ToolEditor();
    CTextEditBase& e = core_.GetEditor();
    // Done while editing_ is still true, because OnImeComposition turns messages away once it is
    // false, and finishing may send some.
    CompleteImeComposition();
    // Lowered before any command or notification runs. A focus loss or tool switch set off by them
    // calls CommitIfEditing or OnToolSwitched, which then return at once instead of committing
    // twice.
    editing_ = false;
    // The text is drawn as the document has it again, before the commit's notifications.
    ed->SetKeyEditedInPlace(nullptr);
    // Each of the two branches below must lower this depth exactly once; the new-text branch does
    // so before the core hands the text over.
    e.IncCommandDepth();
    e.ShrinkRegionWidth();
    kepText* text = core_.GetEditedText();
    if (core_.IsNewText()) {
        // A new static text in which nothing was typed leaves no command behind. Blank texts of
        // other types are kept.
        const bool discard = e.IsBlank() && text->textType == kepTextStatic;
        e.DecCommandDepth();
        std::unique_ptr<kepText> created = core_.TakeNewText();  // ends the edit: no view any more
        if (!discard && created) {
            // The layout rectangle starts at (0, 0); its place goes into the text's matrix.
            const RECT r = created->layoutRect;
            // Moves the rectangle's origin into the matrix without moving the text on screen:
            // {200, 100, 1200, 500} becomes {0, 0, 1000, 400}, and an offset of (200, 100) is
            // applied ahead of the placement.
            kepMatrix m = e.placementMatrix;
            const kepMatrix offset(1.0f, 1.0f, 0.0f, 0.0f, r.left, r.top);
            m = offset.Concat(m);
            const RECT moved{0, 0, Clamp32(int64_t{r.right} - r.left), Clamp32(int64_t{r.bottom} - r.top)};
            created->layoutRect = moved;
            created->storedRegion = moved;
            created->GetEditor().placementMatrix = m;
            created->UpdateRecords();
            created->textMatrix = m;
            created->bounds = moved;
            // The steps typed so far stop being undoable one by one; from here the whole text is a
            // single step of the document's history.
            created->GetEditor().ClearHistory();
            kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
            // Read before the add command is built, because building it names the text and may
            // advance the counter. The counter command gets both values and goes first in the
            // group.
            const uint32_t counter = lib != nullptr ? lib->GetSymbolCounter() : 0;
            auto add = std::make_unique<CCmdAddText>(std::move(created));  // names the text
            std::unique_ptr<TCommand> restore;
            if (lib != nullptr) restore = std::make_unique<CCmdSymbolCounter>(counter, lib->GetSymbolCounter());
            DoWithAddedFonts(std::move(add), CCmdAddText::kNameId, std::move(restore));
        }
        // A discarded text is destroyed before ForgetEdit deletes the fonts that it alone measured
        // with.
        created.reset();
        ForgetEdit();
        ed->InvalidateView();
        ed->UpdateView();
        Invalidate();
        NotifySubject(kSubjectTextInplaceEdit, 0);
        return;
    }
    // An edit that was opened and left without a change records nothing and goes straight to the
    // clean-up below.
    if (text != nullptr && e.IsChanged() && snapshotOwner_ == text && snapshot_) {
        const bool blank = e.IsBlank();
        // Hit tests use the bounds, so they follow the layout the edit arrived at.
        text->bounds = text->layoutRect;
        text->storedRegion = text->bounds;
        if (text->textTrans) text->effectDirty = 1;
        // The text keeps what the edit made of it; the change holds the lines and records the edit
        // changed, both ways, for the command's undo and redo.
        auto change = std::make_unique<kepTextChange>(*text, std::move(*snapshot_));
        // The editor lets go of its view before the commands run, so their work on the text does
        // not call back into this tool.
        e.DetachView(this);
        if (!blank) {
            DoWithAddedFonts(std::make_unique<CCmdChangeText>(text, std::move(change)), CCmdChangeText::kNameId);
        } else {
            // An existing text emptied by the edit loses its instance too. Both changes share one
            // group, so one Undo brings back the instance together with its content.
            auto group = std::make_unique<TCommandGroupX>(0);
            group->Add(std::make_unique<CCmdChangeText>(text, std::move(change)));
            if (editedKey_ != nullptr) {
                kepCharacterList list;
                list.push_back(std::make_unique<kepCharacter>(editedKey_, editedKey_->matrix, editedKey_->cxform));
                group->Add(std::make_unique<CCmdRemoveInstance>(list));
            }
            DoWithAddedFonts(std::move(group), 0);
        }
    }
    ed->OnSelectionChanged();
    e.DecCommandDepth();
    // The core releases the text only after the last use of e, and ForgetEdit comes after that
    // because it destroys fonts.
    core_.EndEditing();
    ForgetEdit();
    ed->InvalidateView();
    ed->UpdateView();
    Invalidate();
    NotifySubject(kSubjectTextInplaceEdit, 0);
}

void CToolText::CancelEdit()
{
    if (!editing_) return;
    TShapeEditor* ed = ToolEditor();
    // A changed edit goes through the normal commit, which also sends the closing notification, so
    // this branch must not send another. The flag covers that one call only, or later commands
    // would be recorded as undone too.
    if (core_.GetEditor().IsChanged()) {
        // The text goes back as it was, but what was typed is not lost: the edit is recorded as
        // already undone, and Undo brings it back.
        recordUndone_ = true;
        CommitEdit();  // tells that the edit ended
        recordUndone_ = false;
        ed->SwitchTool(kToolFreeTransform);
        return;
    }
    // With the flag down, the tool switch further below finds no edit in OnToolSwitched and
    // commits nothing.
    editing_ = false;
    ed->SetKeyEditedInPlace(nullptr);
    NotifySubject(kSubjectTextInplaceEdit, 0);
    if (core_.IsNewText()) {
        core_.TakeNewText();  // the new text is deleted
    } else {
        kepText* text = core_.GetEditedText();
        core_.EndEditing();
        // A copy can exist even though the editor reports no change, for instance when typing was
        // undone again. Without any copy RestoreSnapshot reports success, since the text was never
        // touched.
        if (text != nullptr && !RestoreSnapshot(*text)) {
            // Without a readable snapshot the lines are rebuilt from the unchanged glyph records.
            text->ClearParagraphs();
            text->UpdateLayout();
        }
        ed->OnSelectionChanged();
    }
    ForgetEdit();
    ed->SwitchTool(kToolFreeTransform);
    ed->InvalidateView();
    ed->UpdateView();
    Invalidate();
}

void CToolText::OnToolSwitched()
{
    TShapeEditor* ed = ToolEditor();
    if (!editing_ || ed->GetCurrentToolId() == kToolText) return;
    // Committing runs commands and notifications that may select another tool, so the user's
    // choice is remembered and put back if it was lost.
    const int32_t wanted = ed->GetCurrentToolId();
    CommitEdit();
    if (ed->GetCurrentToolId() != wanted) ed->SwitchTool(wanted);
}

// During an edit the list stays empty and the core answers from the edited text; otherwise the
// format comes from the texts in the canvas selection.
uint32_t CToolText::GetSelectionCharFormat(TECharFormat& out)
{
    std::vector<kepText*> texts;
    if (!editing_) {
        kepCharacterList& sel = ToolEditor()->GetSelection();
        for (size_t i = 0; i < sel.size(); ++i) {
            const kepCharacter& c = *sel[i];
            if (c.kind != kepCharacter::kKey || c.key == nullptr) continue;
            kepObj* obj = c.key->GetObject();
            if (obj != nullptr && obj->IsKindOf(kepObjText)) texts.push_back(static_cast<kepText*>(obj));
        }
    }
    return core_.GetSelectionCharFormat(out, texts);
}

// False tells the caller that no edit is running and nothing was applied. An empty mask changes
// nothing but still counts as handled.
bool CToolText::ApplyCharFormat(const TECharFormat& format, uint32_t mask)
{
    if (!editing_) return false;
    if (mask != 0) core_.GetEditor().ChangeCharFormat(format, mask);
    Invalidate();
    return true;
}

// ---- input method ----

void CToolText::ReplaceComposition(const std::u16string& text)
{
    CTextEditBase& e = core_.GetEditor();
    // The previous step of this composition is taken back first, so the whole composition stays
    // one step of the editor's history.
    if (compositionInserted_) e.Undo();
    // For example, when a composition grows from "k" to "ka", the "k" is undone and "ka" put in
    // its place, so one Undo later removes the whole word.
    e.Execute(std::make_unique<CTECommand_Replace>(&e, text));
}

int32_t CToolText::OnImeComposition(uintptr_t strings, intptr_t flags)
{
    if (!editing_) return 0;
    // What the input method sends while it is told to finish belongs to the composition that
    // already stands in the text as typed: taken, and not typed again.
    if (completing_) return (flags & kImeResultString) != 0 ? 1 : 0;
    // The first message argument carries a pointer to the composition strings. A null pointer is
    // treated as empty strings.
    const auto* ime = reinterpret_cast<const TImeComposition*>(strings);
    CTextEditBase& e = core_.GetEditor();
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const POINT caret = e.GetCaretPoint();
    // Refreshes the remembered caret place, and tells the caretMoved service if it changed, before
    // the text is altered. The last argument 0 means no scrolling.
    MapCaretRect(caret.x, caret.y, &x1, &y1, &x2, &y2, 0);
    auto take = [](const std::u16string& s) {
        std::u16string out;
        for (char16_t c : s) {
            // Stops at a terminator or at the length limit, and leaves out line breaks so that the
            // composition stays within one line, which the selection step below counts on.
            if (c == 0 || out.size() >= kMaxCompositionUnits) break;
            if (c != u'\r' && c != u'\n') out.push_back(c);
        }
        return out;
    };
    // Tested before the composition flag, so a message that carries both is handled as a result
    // and its composition string is ignored.
    if ((flags & kImeResultString) != 0) {
        const std::u16string result = ime != nullptr ? take(ime->result) : std::u16string();
        // Blocks CompleteImeComposition while the text is being replaced, which could otherwise
        // end the composition halfway through the step.
        compositionCompleteAllowed_ = false;
        // An empty result still runs if a composition stands in the text, because that has to be
        // taken out. With neither there is no change, and no history step is made.
        if (!result.empty() || compositionInserted_) ReplaceComposition(result);
        compositionCompleteAllowed_ = true;
        // The result is now ordinary typed text; the next composition must not undo it.
        compositionInserted_ = false;
        compositionLength_ = 0;
        Invalidate();
        return 1;
    }
    if ((flags & kImeCompositionString) != 0) {
        const std::u16string composing = ime != nullptr ? take(ime->composition) : std::u16string();
        if (composing.empty()) {
            // An emptied composition leaves nothing behind, not even an undo step.
            if (compositionInserted_) core_.GetEditor().Undo();
            compositionInserted_ = false;
            compositionLength_ = 0;
            Invalidate();
            return 0;
        }
        compositionCompleteAllowed_ = false;
        ReplaceComposition(composing);
        // The composition stays selected, so the next step replaces exactly it.
        TEPosition s, end;
        e.GetSelection(s, end);
        // Limited to the caret's position so that the selection cannot start before the line.
        // Three composed units with the caret at 5 select 2 to 5.
        const int32_t back = static_cast<int32_t>(std::min<size_t>(composing.size(), static_cast<size_t>(end.ch)));
        if (back > 0) e.SetSelection(end.ch - back, end.line, end.ch, end.line, 0);
        compositionCompleteAllowed_ = true;
        compositionInserted_ = true;
        compositionLength_ = composing.size();
        Invalidate();
        return 0;
    }
    return 0;
}

void CToolText::CompleteImeComposition()
{
    // Does nothing without a standing composition or when called again from within itself.
    if (!compositionCompleteAllowed_ || !compositionInserted_ || completing_) return;
    compositionCompleteAllowed_ = false;
    // While this is set, OnImeComposition accepts results without inserting them. The service may
    // send messages before it returns, and the same characters would otherwise be typed twice.
    completing_ = true;
    if (Services().completeComposition) Services().completeComposition();
    completing_ = false;
    compositionCompleteAllowed_ = true;
    // Whatever the input method did, what is shown stays as typed text.
    compositionInserted_ = false;
    compositionLength_ = 0;
}

// ---- events ----

int32_t CToolText::OnSetFocus(ICanvasInputWindow*)
{
    if (editing_) {
        core_.GetEditor().GetCaretObject().on = 1;
        Invalidate();
    }
    return 1;
}

// Losing the focus ends the edit and keeps its text. The caret is switched off first, while the
// core still has the edit.
int32_t CToolText::OnKillFocus(ICanvasInputWindow*)
{
    if (editing_) core_.GetEditor().GetCaretObject().on = 0;
    CommitIfEditing();
    return 1;
}

int32_t CToolText::OnLButtonDblClk(uintptr_t, int32_t x, int32_t y)
{
    if (editing_) {
        core_.GetEditor().OnLButtonDblClk(ToLogical(x, y));
        Invalidate();
    }
    return 1;
}

int32_t CToolText::OnLButtonDown(uintptr_t keys, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    if (!editing_) {
        // A press on an existing text opens it and places the caret there, without a drag loop.
        if (kepCharacterKey* key = TextKeyAt(POINT{x, y})) {
            const POINT logical = ToLogical(x, y);
            BeginEditInstance(key, &logical);
            return 1;
        }
        if (!ed->CanEditCurrentFrame()) return 1;
        // The loop returns when the drag is over, and the new text goes where the press was, not
        // where the button came up. OnDragMove does nothing meanwhile, since no edit is running
        // yet.
        RunDragLoop(POINT{x, y});
        CreateTextAt(ToLogical(x, y));
        return 1;
    }
    Invalidate();
    CTextEditBase& e = core_.GetEditor();
    // The editor refuses a press that is not its own. That press only ends the edit; starting
    // another text takes a second one.
    if (!e.OnLButtonDown(ToLogical(x, y), (keys & MK_SHIFT) != 0)) {
        CommitEdit();
        return 1;
    }
    RunDragLoop(POINT{x, y});
    Invalidate();
    return 1;
}

int32_t CToolText::OnDragBegin(uintptr_t, int32_t, int32_t) { return 1; }

int32_t CToolText::OnDragMove(uintptr_t, int32_t x, int32_t y)
{
    if (editing_) {
        core_.GetEditor().OnMouseMove(ToLogical(x, y));
        Invalidate();
    }
    return 1;
}

int32_t CToolText::OnKeyDown(uintptr_t key, uint32_t, uint32_t)
{
    if (!editing_) return 0;
    // The range covers End, Home, Left, Up, Right and Down, whose codes follow one another. Other
    // keys are answered with 1 as well, which keeps the canvas from acting on them during an edit.
    if (key >= VK_END && key <= VK_DOWN) {
        core_.GetEditor().OnKeyDown(static_cast<int32_t>(key), (GetKeyFlags() & MK_SHIFT) != 0);
        Invalidate();
    }
    return 1;
}

// Returning 0 leaves the choice of cursor to others. During an edit the pointer is tested in the
// text's own space, so a rotated region is matched exactly; here, unlike in TextKeyAt, the right
// and bottom edges lie outside.
int32_t CToolText::OnSetCursor(ICanvasInputWindow* window, uint32_t, uint32_t)
{
    ICanvasInputWindow* w = window != nullptr ? window : CanvasWindow();
    if (w == nullptr) return 0;
    TShapeEditor* ed = ToolEditor();
    const POINT at = w->GetCursorPos();
    int32_t id = 0;
    if (!ed->CanEditCurrentFrame()) {
        id = kCursorNoEdit;
    } else if (!editing_) {
        id = TextKeyAt(at) != nullptr ? kCursorOverText : kCursorNewText;
    } else {
        CTextEditBase& e = core_.GetEditor();
        kepMatrix inverse;
        POINT p = ToLogical(at.x, at.y);
        if (!e.placementMatrix.Invert(inverse)) return 0;
        inverse.TransformPoint(p);
        const RECT r = e.GetRegion();
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return 0;
        id = kCursorOverText;
    }
    w->SetCursorId(id);
    return 1;
}

int32_t CToolText::OnChar(uintptr_t ch, uint32_t, uint32_t)
{
    if (!editing_) return 1;
    // A character typed while a mouse button is held (a drag selecting, say) is not typed.
    ICanvasInputWindow* w = CanvasWindow();
    const bool mouseDown = w != nullptr && (w->IsKeyDown(VK_LBUTTON) || w->IsKeyDown(VK_RBUTTON));
    // The core decides what a character means: drop the edit, commit it, or type it.
    switch (core_.OnChar(static_cast<char16_t>(ch), mouseDown)) {
    case kTEToolCharCancel: CancelEdit(); break;
    case kTEToolCharCommit: CommitEdit(); break;
    case kTEToolCharTyped: {
        CTextEditBase& e = core_.GetEditor();
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        const POINT caret = e.GetCaretPoint();
        // Keeps the remembered caret place current after typing; the coordinates themselves are
        // not used, and nothing scrolls.
        MapCaretRect(caret.x, caret.y, &x1, &y1, &x2, &y2, 0);
        Invalidate();
        break;
    }
    default: break;
    }
    return 1;
}

int32_t CToolText::OnActivate(uintptr_t active)
{
    if (active == 0)
        CommitIfEditing();
    else
        ToolEditor()->UnselectAll();
    return 0;
}

int32_t CToolText::OnCapabilities(uintptr_t, intptr_t flags)
{
    // The argument carries the address of the caller's flags. The bit is added with an or, so bits
    // set by others survive. It asks for the selection to be cleared before a press.
    if (flags != 0) *reinterpret_cast<uint32_t*>(flags) |= kCapClearOnPress;
    return 0;
}

// ---- commands while editing ----

bool CToolText::IsTextCommandEnabled(int32_t id)
{
    // Outside an edit every command is refused. Undo and redo here mean the editor's own steps,
    // not the document's history.
    if (!editing_) return false;
    CTextEditBase& e = core_.GetEditor();
    switch (id) {
    case ID_CANVAS_UNDO: return e.CanUndo();
    case ID_CANVAS_REDO: return e.CanRedo();
    case ID_EDIT_COPY: case ID_EDIT_CUT: return !e.IsSelectionEmpty() && Services().copy != nullptr;
    case ID_EDIT_PASTE: return Services().canPaste && Services().canPaste();
    case ID_EDIT_SELECT_ALL: case ID_EDIT_DELETE: case ID_CANVAS_BACKSPACE: case ID_CANVAS_CTRL_HOME: case ID_CANVAS_CTRL_END:
        return true;
    default: return false;
    }
}

// Does not ask IsTextCommandEnabled first; missing clipboard services are simply skipped. An
// unknown id returns without a repaint.
void CToolText::RunTextCommand(int32_t id)
{
    if (!editing_) return;
    CTextEditBase& e = core_.GetEditor();
    switch (id) {
    case ID_CANVAS_UNDO: e.Undo(); break;
    case ID_CANVAS_REDO: e.Redo(); break;
    case ID_EDIT_COPY: if (Services().copy) Services().copy(e); break;
    case ID_EDIT_CUT: if (Services().cut) Services().cut(e); break;
    case ID_EDIT_PASTE: if (Services().paste) Services().paste(e); break;
    case ID_EDIT_SELECT_ALL: e.SelectAll(); break;
    case ID_EDIT_DELETE: e.DeleteForward(); break;
    case ID_CANVAS_BACKSPACE: e.Backspace(); break;
    case ID_CANVAS_CTRL_HOME: e.MoveToStart(); break;
    case ID_CANVAS_CTRL_END: e.MoveToEnd(); break;
    default: return;
    }
    Invalidate();
}

// ---- the view ----

uint32_t CToolText::EditingColour(uint32_t colour)
{
    // The edited text stands on a white box, where white letters would vanish, so colours with all
    // three channels at 253 or more are shown in grey. 0xFDFDFD turns grey, while 0xFCFFFF keeps
    // its colour. Only the display changes, not the stored format.
    const auto near = [](uint32_t c) { return c >= 253; };
    if (near(colour & 0xFF) && near((colour >> 8) & 0xFF) && near((colour >> 16) & 0xFF)) return 0x959595;
    return colour & 0xFFFFFF;
}

void CToolText::DrawChar(int32_t x, int32_t y, int32_t, int32_t, int32_t, int32_t lineAscent, int32_t, char16_t code,
                         const TERun* run, TEPosition, int32_t)
{
    // Drawing works only inside OnPaint, which sets the device. Positions arrive relative to the
    // region, and a missing font or glyph leaves a gap and no error.
    if (paintDevice_ == nullptr || run == nullptr) return;
    kepText* text = core_.GetEditedText();
    if (text == nullptr) return;
    const TECharFormat& f = run->format;
    kepFont* font = text->GetLibraryFont(f.face, f.bold == 1, f.italic == 1);
    if (font == nullptr) return;
    const kepGlyphEntry* glyph = font->GetGlyph(code);
    if (glyph == nullptr || !glyph->shape) return;
    // Raised and lowered characters are drawn at half size. At size 480 a superscript gets size
    // 240 and is lifted by 240 plus its own rise; the lift is subtracted below because y grows
    // downwards.
    const int64_t size = f.baseline != 0 ? f.size / 2 : f.size;
    const int64_t raise = (f.baseline == kTEBaselineSuper ? f.size / 2 : 0) + f.rise;
    const RECT region = core_.GetEditor().GetRegion();
    // Glyph outlines are scaled from 1024 units to the size in twips: size 480 gives a factor of
    // 0.46875.
    const float scale = static_cast<float>(static_cast<double>(size) / 1024.0);
    const kepMatrix place(scale, scale, 0.0f, 0.0f, Clamp32(int64_t{region.left} + x),
                          Clamp32(int64_t{region.top} + y + lineAscent - raise));
    paintDevice_->DrawShape(*glyph->shape, SolidColour(EditingColour(f.color)), place.Concat(paintMatrix_), false);
}

void CToolText::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t)
{
    if (paintDevice_ == nullptr || width <= 0 || height <= 0) return;
    const RECT region = core_.GetEditor().GetRegion();
    // The far edges are one twip inside, so a width of 20 at x covers x to x + 19.
    const RECT r{Clamp32(int64_t{region.left} + x), Clamp32(int64_t{region.top} + y),
                 Clamp32(int64_t{region.left} + x + width - 1), Clamp32(int64_t{region.top} + y + height - 1)};
    POINT pts[4];
    Corners(r, pts);
    // All four corners are transformed, so the fill turns with a rotated text, and the polygon is
    // then drawn without a further matrix.
    paintMatrix_.TransformPoints(pts, 4);
    const kepColor c(uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF), 255);
    paintDevice_->DrawShape(*FilledPolygon(pts, 4, c), kepCxform(), kepMatrix(), false);
}

// The core asks for drawing at moments when no device is set, so this and the next two callbacks
// only request a repaint, and OnPaint calls back for the lines it needs.
void CToolText::Redraw() { Invalidate(); }
void CToolText::DrawParagraphs(int32_t) { Invalidate(); }
void CToolText::UpdateCaret() { Invalidate(); }

CToolText::TCompositionFont CToolText::GetCompositionFont()
{
    const TECharFormat& f = core_.GetEditor().insertionFormat;
    TCompositionFont font;
    font.face = f.face;
    // Twips divided by 20, so 480 gives 24. The lower bound keeps a tiny size from becoming 0.
    font.pixelSize = std::max(f.size / 20, 1);
    font.bold = f.bold != 0;
    font.italic = f.italic != 0;
    return font;
}

void CToolText::StartCaretTimer(std::function<void()> tick)
{
    if (ICanvasInputWindow* w = CanvasWindow()) w->StartCaretBlink(std::move(tick));
}

void CToolText::StopCaretTimer()
{
    if (ICanvasInputWindow* w = CanvasWindow()) w->StopCaretBlink();
}
void CToolText::OnRegionChanged(int32_t) { Invalidate(); }

void CToolText::OnSelChange()
{
    // Steps within a running editor command stay silent, so observers are not told of selections
    // that exist only halfway through it.
    if (editing_ && core_.GetEditor().GetCommandDepth() == 0) NotifySubject(kSubjectTextSelChange, 0);
}

// Turns a caret position relative to the region into pixels, for the two ends of the caret line.
// Callers may pass null for results they do not want. Besides answering, it keeps the remembered
// caret place current and, when asked, scrolls the caret into view.
void CToolText::MapCaretRect(int32_t x, int32_t y, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                             int32_t ensureVisible)
{
    CTextEditBase& e = core_.GetEditor();
    const RECT region = e.GetRegion();
    POINT p[2] = {{Clamp32(int64_t{region.left} + x), Clamp32(int64_t{region.top} + y)},
                  {Clamp32(int64_t{region.left} + x), Clamp32(int64_t{region.top} + y + e.GetCaretHeight())}};
    TextToPixels().TransformPoints(p, 2);
    if (x1 != nullptr) *x1 = p[0].x;
    if (y1 != nullptr) *y1 = p[0].y;
    if (x2 != nullptr) *x2 = p[1].x;
    if (y2 != nullptr) *y2 = p[1].y;
    const POINT moved{p[0].x, p[0].y - 1};
    // Kept at least one pixel wide and high: a caret from (100, 50) to (100, 74) gives {100, 50,
    // 101, 74}.
    const RECT box{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x) + 1,
                   std::max(std::max(p[0].y, p[1].y), std::min(p[0].y, p[1].y) + 1)};
    // The service hears only of real moves, so this method can be called on every keystroke.
    if (!(moved == compositionPoint_) || !(box == compositionRect_)) {
        compositionPoint_ = moved;
        compositionRect_ = box;
        if (editing_ && Services().caretMoved) Services().caretMoved();
    }
    // No scrolling while the editor has updates locked, as the caret may not be at its final place
    // yet.
    if (ensureVisible == 0 || e.GetUpdateLock() != 0 || !editing_) return;
    TShapeEditor* ed = ToolEditor();
    const POINT size = ed->GetCanvasSize();
    int64_t dx = 0, dy = 0;
    // A caret that comes too close to an edge is brought 50 pixels inside it, which avoids a
    // scroll on every character. On a canvas 800 wide, a caret at 790 lies past 780, so dx is 790
    // - 800 + 50 = 40. At the top the test is 0, without a margin.
    if (p[0].x < 20 || p[1].x < 20) dx = int64_t{std::min(p[0].x, p[1].x)} - 50;
    if (p[0].x >= size.x - 20 || p[1].x >= size.x - 20) dx = int64_t{std::max(p[0].x, p[1].x)} - size.x + 50;
    if (p[0].y < 0 || p[1].y < 0) dy = int64_t{std::min(p[0].y, p[1].y)} - 50;
    if (p[1].y >= size.y - 20) dy = int64_t{std::max(p[0].y, p[1].y)} - size.y + 50;
    if (dx != 0 || dy != 0) ed->ScrollBy(Clamp32(dx), Clamp32(dy));
}

int32_t CToolText::OnPaint(IOverlayPainter* painter)
{
    if (!editing_ || painter == nullptr) return 1;
    CTextEditBase& e = core_.GetEditor();
    // A locked editor is in the middle of a change, and its lines may not be fit to draw.
    if (e.GetDrawLock() != 0) return 1;
    const kepMatrix toPixels = TextToPixels();
    const RECT editBox = EditBox(e);
    POINT frame[4];
    Corners(Grown(editBox, 20), frame);
    toPixels.TransformPoints(frame, 4);

    // The picture of the edited text: what the canvas shows there, the white box, the glyphs
    // and the inverted selection, over the pixel box around the frame and the glyphs that reach
    // out of it (as far as a line's height).
    TShapeEditor* ed = ToolEditor();
    CVGDevice* back = ed->GetDevice();
    POINT reach[4];
    Corners(Grown(editBox, InkReach(e)), reach);
    toPixels.TransformPoints(reach, 4);
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const POINT& p : reach) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        // Right and bottom are exclusive, hence the added pixel.
        right = std::max(right, p.x + 1);
        bottom = std::max(bottom, p.y + 1);
    }
    // The picture is cut to the canvas bitmap, so reading its pixels stays within bounds and a
    // text far larger than the view costs no more than the view.
    if (back != nullptr && back->HasBitmap()) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, back->Width());
        bottom = std::min(bottom, back->Height());
    }
    if (back != nullptr && back->HasBitmap() && right > left && bottom > top) {
        const int32_t w = right - left, h = bottom - top;
        CVGDevice picture;
        if (picture.Create(w, h)) {
            auto* pixels = reinterpret_cast<uint32_t*>(picture.Bits());
            // Starts from the canvas's own pixels, made fully opaque, so that the corners around a
            // rotated box show the drawing beneath it.
            for (int32_t row = 0; row < h; ++row)
                for (int32_t col = 0; col < w; ++col)
                    pixels[size_t(row) * size_t(w) + size_t(col)] = back->PixelAt(left + col, top + row) | 0xFF000000u;
            // Text space to the picture's own twips.
            paintMatrix_ = toPixels.Concat(kepMatrix(20.0f, 20.0f, 0.0f, 0.0f, -left * 20, -top * 20));
            // The matrix just set puts pixel (left, top) at the picture's origin: with left 30,
            // pixel 32 becomes 32 * 20 - 600 = 40 twips, two pixels in.
            POINT box[4];
            Corners(Grown(editBox, 20), box);
            paintMatrix_.TransformPoints(box, 4);
            picture.DrawShape(*FilledPolygon(box, 4, kepColor(255, 255, 255, 255)), kepCxform(), kepMatrix(), false);
            // From here until the reset below, DrawChar and FillRect paint into this picture. It
            // is a local object, so the pointer must be cleared before it goes out of scope.
            paintDevice_ = &picture;
            // Only the lines the picture shows are drawn: the band of the region's space that
            // the picture's corners map back to (DrawLinesInBand takes in the lines whose glyphs
            // reach into it).
            kepMatrix toText;
            // A placement that cannot be inverted gives no band, and no lines are drawn.
            if (paintMatrix_.Invert(toText)) {
                POINT corners[4];
                Corners(RECT{0, 0, Clamp32(int64_t{w} * 20), Clamp32(int64_t{h} * 20)}, corners);
                toText.TransformPoints(corners, 4);
                int64_t bandTop = INT64_MAX, bandBottom = INT64_MIN;
                // All four corners count, because under rotation any of them can be the highest or
                // lowest in text space.
                for (const POINT& p : corners) {
                    bandTop = std::min<int64_t>(bandTop, p.y);
                    bandBottom = std::max<int64_t>(bandBottom, p.y);
                }
                // The band is passed relative to the region's top, like the lines' own positions,
                // with 20 twips added at either end.
                const int64_t regionTop = e.GetRegion().top;
                e.DrawLinesInBand(bandTop - regionTop - 20, bandBottom - regionTop + 20, 0);
            }
            paintDevice_ = nullptr;

            // The selection, line by line, inverted.
            TEPosition s, end;
            e.GetSelection(s, end);
            if (!(s == end) && e.GetLines() != nullptr) {
                // A selection made backwards has its end first. Only these local copies are
                // swapped; the editor keeps its direction.
                if (end.line < s.line || (end.line == s.line && end.ch < s.ch)) std::swap(s, end);
                // The selected areas are first gathered in a mask. Inverting line by line would
                // turn pixels back wherever neighbouring lines overlap.
                CVGDevice mask;
                if (mask.Create(w, h)) {
                    const auto& lines = *e.GetLines();
                    const RECT region = e.GetRegion();
                    for (int32_t i = std::max(0, s.line); i <= end.line && i < static_cast<int32_t>(lines.size()); ++i) {
                        const CParagraph& line = *lines[size_t(i)];
                        // Lines in the middle are selected over their full width; the first starts
                        // at the selection's start and the last stops at its end. On a single line
                        // both limits apply.
                        int64_t x0 = line.GetLineStartX();
                        int64_t x1 = x0 + line.GetRunsWidth();
                        if (i == s.line) x0 = line.GetPositionX(s.ch);
                        if (i == end.line) x1 = line.GetPositionX(end.ch);
                        if (x1 <= x0) x1 = x0 + 40;  // an empty part still shows
                        const RECT r{Clamp32(region.left + x0), Clamp32(int64_t{region.top} + line.topY),
                                     Clamp32(region.left + x1), Clamp32(int64_t{region.top} + line.topY + line.height)};
                        POINT q[4];
                        Corners(r, q);
                        paintMatrix_.TransformPoints(q, 4);
                        mask.DrawShape(*FilledPolygon(q, 4, kepColor(255, 255, 255, 255)), kepCxform(), kepMatrix(), false);
                    }
                    // A pixel is inverted fully once the mask covers at least half of it, so edges
                    // are hard. This runs after the glyphs are drawn, so black letters on white
                    // become white on black.
                    for (int32_t row = 0; row < h; ++row)
                        for (int32_t col = 0; col < w; ++col)
                            if ((mask.PixelAt(col, row) >> 24) >= 0x80) {
                                uint32_t& px = pixels[size_t(row) * size_t(w) + size_t(col)];
                                // Only the colour bits flip: 0xFF000000 becomes 0xFFFFFFFF, and
                                // the pixel stays opaque.
                                px = (px & 0xFF000000u) | (~px & 0x00FFFFFFu);
                            }
                }
            }
            // Drawn before the frame and the caret, which must lie on top, and while the picture
            // that owns the pixels still exists.
            painter->DrawPicture(pixels, w, h, left, top);
        }
    }

    // The frame is drawn even when no picture could be made. Without a brush its inside stays
    // unfilled, so the picture shows through.
    painter->SetRasterOp(TRasterOp::Copy);
    painter->SetPen(&kFramePen);
    painter->SetBrush(nullptr);
    painter->Polygon(frame, 4);
    // The caret, in its shown phase of the blink: a line of its width that inverts what is under
    // it (a black pen not-xored), over a selection too.
    const CTextCaret& caretState = e.GetCaretObject();
    if (caretState.on != 0 && caretState.shown != 0) {
        const RECT region = e.GetRegion();
        const POINT caret = e.GetCaretPoint();
        POINT c[2] = {{Clamp32(int64_t{region.left} + caret.x), Clamp32(int64_t{region.top} + caret.y)},
                      {Clamp32(int64_t{region.left} + caret.x),
                       Clamp32(int64_t{region.top} + caret.y + e.GetCaretHeight())}};
        toPixels.TransformPoints(c, 2);
        // Kept in a member because the painter is given its address, which a local pen would not
        // outlive.
        caretPen_ = TPenSpec{TPenStyle::Solid, std::clamp(caretState.width, 1, 64), kepColor(0, 0, 0, 255)};
        painter->SetRasterOp(TRasterOp::NotXorPen);
        painter->SetPen(&caretPen_);
        painter->Line(c[0], c[1]);
        // Put back so that whatever is painted next is not inverted.
        painter->SetRasterOp(TRasterOp::Copy);
    }
    return 1;
}

// ---- the canvas's hooks ----

bool RunAddTextCommand()
{
    TShapeEditor* ed = ToolEditor();
    if (!ed->CanEditCurrentFrame()) return false;
    if (ed->GetCurrentToolId() != kToolText) ed->SwitchTool(kToolText);
    CToolText* tool = CurrentTextTool();
    if (tool == nullptr) return false;
    // StartNewText does nothing during an edit, so a running one has to be ended first.
    tool->CommitIfEditing();
    // The document point (1000, 1000) is 50 pixels from the origin in an unscaled view. It comes
    // back in screen twips, and the division makes it the pixels that StartNewText expects.
    const POINT screen = ed->LogicalToScreen(POINT{1000, 1000});
    tool->StartNewText(screen.x / 20, screen.y / 20);
    if (ICanvasInputWindow* w = tool->CanvasWindow()) w->SetFocus();
    // The core may decline to create a text, so the answer is whether an edit is really running.
    return tool->IsEditing();
}

CToolText* CurrentTextTool()
{
    // Null when the slot holds something other than this tool, so callers test the result.
    return dynamic_cast<CToolText*>(ToolEditor()->GetTools().GetAt(kToolText));
}

// Each hook looks the tool up when it is called and holds no pointer to it, so the hooks stay
// valid if the tool table is filled anew.
void InstallTextToolHooks(CDesignInput& input)
{
    TCanvasHooks& h = input.Hooks();
    h.isEditingText = [] {
        CToolText* t = CurrentTextTool();
        return t != nullptr && t->IsEditing();
    };
    h.textCommandEnabled = [](int32_t id) {
        CToolText* t = CurrentTextTool();
        return t != nullptr && t->IsTextCommandEnabled(id);
    };
    h.runTextCommand = [](int32_t id) {
        if (CToolText* t = CurrentTextTool()) t->RunTextCommand(id);
    };
    h.beginEditText = [](kepCharacterKey* key, const POINT& logical) {
        if (CToolText* t = CurrentTextTool()) t->BeginEditInstance(key, &logical);
    };
}
