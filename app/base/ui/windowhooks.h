#pragma once
// What a top-level window offers the controls inside it, as small interfaces the window's owner
// installs on it: the controls ask their window() for one and never know what the window is.
//
//     InstallUndoRouter(frame, frame);                 // the shell, once per window
//     if (IUndoRouter* router = FindUndoRouter(this))  // a control inside it
//         router->RouteUndo(redo);
//
// Each is found only on the control's own window (a floating pane or a dialog has none unless
// its owner installs one). Installing null takes one away. The window does not own what is
// installed; its owner takes it away before it goes.
// Thread safety: GUI thread only.

#include <QString>

class QWidget;

// The document's Undo and Redo, for the edits of a window whose Undo is the document's.
class IUndoRouter {
public:
    virtual ~IUndoRouter() = default;
    // Undo (redo false) or Redo the document.
    virtual void RouteUndo(bool redo) = 0;
};

// The window's status line.
class IStatusSink {
public:
    virtual ~IStatusSink() = default;
    // Shows text as the window's status, in place of the text there.
    virtual void ShowStatus(const QString& text) = 0;
};

void InstallUndoRouter(QWidget* window, IUndoRouter* router);
void InstallStatusSink(QWidget* window, IStatusSink* sink);
// What widget's window() has installed; null when nothing (or widget is null).
IUndoRouter* FindUndoRouter(const QWidget* widget);
IStatusSink* FindStatusSink(const QWidget* widget);
