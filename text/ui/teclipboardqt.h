#pragma once
// The in-place text editor's clipboard on Qt. A copy offers the serialised selection under the
// private type and the selection's text as "text/plain" (UTF-8, "\n" between paragraphs); a
// paste takes the private type first, else plain text, which becomes paragraphs at its line
// feeds. The private bytes may come from any program: the editor reads them within their own
// length, and damaged bytes insert nothing.
//
// Thread safety: the GUI thread only (the clipboard is the application's).

#include <QByteArray>
#include <QString>

#include <memory>

#include "text/texteditbase.h"

class QClipboard;
class QMimeData;

// The private clipboard type of a serialised selection.
inline constexpr char kTERichMimeType[] = "application/x-dozavod-text";

// The clipboard data of the editor's selection (an empty selection gives empty data).
std::unique_ptr<QMimeData> MakeTextEditMimeData(const CTextEditBase& editor);

// Null: the application's clipboard.
void CopyTextEditSelection(const CTextEditBase& editor, QClipboard* clipboard = nullptr);
// Copies, then removes the selection as one undo step (nothing is removed from an empty one).
void CutTextEditSelection(CTextEditBase& editor, QClipboard* clipboard = nullptr);
bool CanPasteIntoTextEdit(const QClipboard* clipboard = nullptr);
// Pastes as one undo step; with nothing usable the selection is still removed (and with no
// selection either, nothing is recorded). False when the clipboard held nothing usable or
// damaged private data.
bool PasteIntoTextEdit(CTextEditBase& editor, QClipboard* clipboard = nullptr);
