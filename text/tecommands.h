#pragma once
// The commands of the in-place text editor's history. A content command keeps the whole state
// of the text before and after its first Do (lines with their runs, formats, metrics, margins,
// indents and start flags, the layout rectangle and bounds): Undo puts the state before back
// exactly, Redo the state after, and the caret and selection return to where they were.
//
// Region growth found while a command runs is a CTECommand_ChangeRegion added in front of it
// (CTEInvoker::AddCommand); such an inner command is covered by the state of the command it
// precedes, so its own Undo and Redo do nothing.
//
// Ownership: commands hold a non-owning link to their editor; the editor's history owns them.
//
// Thread safety: one thread at a time (the user-interface thread).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/wintypes.h"
#include "text/charformat.h"
#include "text/paragraph.h"
#include "text/teinvoker.h"

class CTextEditBase;

// A copy of everything an edit can change in a text. A line equal to one of an earlier copy of
// the same editor is shared with it, so a long edit of a big text keeps one copy of each line
// version rather than two of the whole text per step. The lines' tops are kept apart: where
// every top is 40 plus the heights above it (as laying out leaves them) none is kept and
// restoring sets them so again; otherwise `tops` holds each line's. A shared line's own top is
// then whatever it had when first copied.
struct TETextState {
    RECT region{};
    RECT bounds{};
    RECT storedRegion{};
    std::vector<std::shared_ptr<const CParagraph>> lines;
    std::vector<int32_t> tops;
};
std::unique_ptr<CParagraph> CloneLine(const CParagraph& line, CTextEditBase* editor);
// Every field a copy keeps is equal.
bool SameLine(const CParagraph& a, const CParagraph& b);
// Every field a copy keeps is equal, the top aside.
bool SameLineApartFromTop(const CParagraph& a, const CParagraph& b);
// previous: an earlier copy whose equal lines are shared (null: none). When it is the editor's
// lastCapture, only the lines the editor noted as changed since are compared (GetChangedLines):
// the cost follows what changed; the state is previous itself when nothing did.
std::shared_ptr<const TETextState> CaptureTextState(CTextEditBase& editor,
                                                    const std::shared_ptr<const TETextState>& previous = nullptr);
void RestoreTextState(CTextEditBase& editor, const TETextState& state);

class CTECommand : public CProtoCommand {
public:
    explicit CTECommand(CTextEditBase* editor);
    void Do() final;
    void Undo() override;
    void Redo() override;
    // flag 0: under update lock and command depth (a redo at the same place); 1: plainly.
    void RestoreState(int32_t flag);

protected:
    virtual void DoWork() = 0;
    CTextEditBase* m_editor;  // non-owning
    TEPosition m_selStart, m_selEnd, m_caret;
    TEPosition m_afterSelStart, m_afterSelEnd, m_afterCaret;
    std::shared_ptr<const TETextState> m_before, m_after;
};

class CTECommand_Replace : public CTECommand {
public:
    CTECommand_Replace(CTextEditBase* editor, std::u16string text);
    const std::u16string& GetText() const { return m_textNew; }

protected:
    void DoWork() override;

private:
    std::u16string m_textNew;
};

class CTECommand_ChangeFmt : public CTECommand {
public:
    CTECommand_ChangeFmt(CTextEditBase* editor, uint32_t mask, const TECharFormat& format);

protected:
    void DoWork() override;

private:
    uint32_t m_mask;
    TECharFormat m_format;
};

class CTECommand_Paste : public CTECommand {
public:
    CTECommand_Paste(CTextEditBase* editor, std::vector<uint8_t> bytes, int32_t format);

protected:
    void DoWork() override;

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_format;
};

class CTECommand_Return : public CTECommand {
public:
    explicit CTECommand_Return(CTextEditBase* editor) : CTECommand(editor) {}

protected:
    void DoWork() override;
};

class CTECommand_ChangeRegion : public CTECommand {
public:
    // inner: region growth added in front of a running command.
    CTECommand_ChangeRegion(CTextEditBase* editor, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            bool inner);
    void Undo() override;
    void Redo() override;
    RECT GetOldRegion() const { return m_old; }
    RECT GetNewRegion() const { return m_new; }

protected:
    void DoWork() override;

private:
    RECT m_old{};
    RECT m_new{};
    bool m_inner;
};

enum TEMarginKind { kTEMarginLeft, kTEMarginRight, kTEIndent };

class CTECommand_Margin : public CTECommand {
public:
    CTECommand_Margin(CTextEditBase* editor, TEMarginKind kind, int32_t value);
    int32_t GetValue() const { return m_value; }

protected:
    void DoWork() override;

private:
    TEMarginKind m_kind;
    int32_t m_value;
};

class CTECommand_MarginLeft : public CTECommand_Margin {
public:
    CTECommand_MarginLeft(CTextEditBase* e, int32_t v) : CTECommand_Margin(e, kTEMarginLeft, v) {}
};
class CTECommand_MarginRight : public CTECommand_Margin {
public:
    CTECommand_MarginRight(CTextEditBase* e, int32_t v) : CTECommand_Margin(e, kTEMarginRight, v) {}
};
class CTECommand_Indent : public CTECommand_Margin {
public:
    CTECommand_Indent(CTextEditBase* e, int32_t v) : CTECommand_Margin(e, kTEIndent, v) {}
};
