/*
 * Runs one in-place edit at a time and answers format queries about a selection. An edit starts in
 * StartNewText or directly in BeginEditing, and ends in EndEditing or, for a new text, in
 * TakeNewText. GetEditor picks the editor from m_edited, which is set only while m_editing is
 * true, so the default text's editor serves the rest of the time. OnChar only reports Enter and
 * Escape; the caller has to end the edit.
 */
#include "text/texttool.h"

#include <algorithm>

#include "text/font.h"
#include "text/tecommands.h"

namespace {

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void ApplyEditTextProps(kepText& text, const TEEditTextProps& props) {
    // A static text returns early, so its editInfo keeps the values it had.
    if (props.kind == 0) {
        text.textType = kepTextStatic;
        return;
    }
    text.textType = kepTextEdit;
    kepDynaTextInfo& e = text.editInfo;
    e.SetHtml(props.kind == 2);
    e.SetBorder(props.border != 0);
    e.SetSelectable(props.canSelect != 0);
    e.SetReadOnly(props.canEdit == 0);
    e.SetLineType(props.lineType);
    e.maxLength = static_cast<uint16_t>(props.maxLength);
    e.variableName = props.variableName;
}

RECT NewTextRegion(int32_t x, int32_t y, int32_t lineHeight) {
    // Added in 64 bits, so an x near the 32-bit limit gives a narrower region instead of wrapping:
    // x = 2147483000 gives right = 2147483647.
    const int32_t right = Clamp32(int64_t(x) + 3000);
    const int32_t bottom = Clamp32(int64_t(y) + lineHeight);
    return RECT{std::min(x, right), std::min(y, bottom), std::max(x, right), std::max(y, bottom)};
}

CTextToolCore::CTextToolCore(TextEditView* view) : m_view(view) {
    defaultFormat.face = DefaultTextFace();
    defaultFormat.size = 480;
}

CTextToolCore::~CTextToolCore() noexcept {
    // The views of texts outlived by this core must not point at the tool.
    if (m_editing && m_edited != nullptr && m_view != nullptr) m_edited->GetEditor().DetachView(m_view);
}

CTextEditBase& CTextToolCore::GetEditor() {
    return m_edited != nullptr ? m_edited->GetEditor() : m_defaultText.GetEditor();
}

kepText* CTextToolCore::StartNewText(int32_t x, int32_t y) {
    if (m_editing) return nullptr;
    int32_t height = 0, ascent = 0;
    // Nothing is being edited here, so the line height is measured by the default text's editor.
    GetEditor().GetFontMetrics(defaultFormat, height, ascent);
    newTextRegion = NewTextRegion(x, y, height);
    // Destroys an earlier new text that was never taken; EndEditing has already detached the view
    // from it.
    m_newText = std::make_unique<kepText>();
    m_edited = m_newText.get();
    CTextEditBase& e = m_edited->GetEditor();
    // Set before BeginEditing, which leaves the insertion format alone when the text has a line
    // without runs.
    e.insertionFormat = defaultFormat;
    e.paragraphDefaults = paragraphDefaults;
    editProps = settings;
    ApplyEditTextProps(*m_edited, editProps);
    m_edited->layoutRect = newTextRegion;
    m_edited->storedRegion = newTextRegion;
    BeginEditing(m_edited);
    return m_edited;
}

void CTextToolCore::BeginEditing(kepText* text) {
    // With null, m_edited stays null between edits and GetEditor falls back to the default text,
    // the same choice made for t below.
    if (text != nullptr) m_edited = text;
    m_editing = true;
    CTextEditBase& e = GetEditor();
    kepText* t = m_edited != nullptr ? m_edited : &m_defaultText;
    const CParagraph* first = t->paragraphs.empty() ? nullptr : t->paragraphs.front().get();
    const TERun* run = first != nullptr && !first->runs.empty() ? first->runs.front().get() : nullptr;
    if (first == nullptr) {
        e.insertionFormat = defaultFormat;
        e.paragraphDefaults = paragraphDefaults;
        editProps = settings;
    } else {
        // A line without runs keeps the editor's insertion format.
        if (run != nullptr) e.insertionFormat = run->format;
        e.paragraphDefaults = first->GetFormat();
    }
    e.AttachView(m_view);
    e.BeginEdit();
    // A text with an effect is always recorded at commit: the effect is rebuilt from the edit.
    if (t->textTrans) e.Execute(std::make_unique<CTECommand_Replace>(&e, u""));
}

void CTextToolCore::EndEditing() {
    // Fetched before m_edited is reset; afterwards GetEditor would return the default text's
    // editor and the view would stay attached to the edited one.
    CTextEditBase& e = GetEditor();
    e.ClearHistory();
    e.DetachView(m_view);
    m_editing = false;
    m_edited = nullptr;
}

std::unique_ptr<kepText> CTextToolCore::TakeNewText() {
    // True only while the new text is still being edited. After EndEditing the view is already
    // detached, and the text is just handed over.
    if (m_newText && m_edited == m_newText.get()) {
        if (m_editing) m_newText->GetEditor().DetachView(m_view);
        m_editing = false;
        m_edited = nullptr;
    }
    return std::move(m_newText);
}

TEToolCharAction CTextToolCore::OnChar(char16_t c, bool mouseDown) {
    if (!m_editing) return kTEToolCharNone;
    switch (c) {
        case 27:
            return kTEToolCharCancel;
        case 13:
            return kTEToolCharCommit;
        case u'\t':
            return kTEToolCharNone;
        default:
            GetEditor().OnChar(c, mouseDown);
            return kTEToolCharTyped;
    }
}

uint32_t CTextToolCore::GetSelectionCharFormat(TECharFormat& out, const std::vector<kepText*>& selected) {
    if (m_editing) return GetEditor().GetSelectionCharFormat(out);
    uint32_t mask = kTEMaskAll;
    bool first = true;
    for (kepText* t : selected) {
        if (t == nullptr) continue;
        CTextEditBase& e = t->GetEditor();
        // Both locks span the select-all, the query and the history clearing, and are released in
        // reverse order, so each text leaves with the lock counts it came with.
        e.IncUpdateLock();
        e.IncDrawLock();
        e.SelectAll();
        TECharFormat f;
        const uint32_t m = e.GetSelectionCharFormat(f);
        // The first text's format is copied, not merged, because out still holds whatever the
        // caller passed in.
        if (first) {
            out = f;
            mask = m;
            first = false;
        } else {
            mask = out.MergeMasks(f, m, mask);
        }
        e.ClearHistory();
        e.DecDrawLock();
        e.DecUpdateLock();
    }
    // Still true when the list is empty or holds only null pointers.
    if (first) {
        out = defaultFormat;
        return kTEMaskAll;
    }
    return mask;
}
