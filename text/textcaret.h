#pragma once
// The caret of the in-place text editor and the character iterator the editor's word selection
// walks with. The caret keeps a "shown" phase: each Draw toggles it and asks the owner's views to
// repaint, and a view draws the caret, while it is on and shown, as a line of its width that
// inverts what lies under it (so it shows on dark glyphs and on a selection alike). A view's
// window blinks it on a timer of its own from the view's attachment to its detachment; the caret
// only records which windows blink it (StartBlink / StopBlink) and answers their ticks (Tick).
//
// Thread safety: one thread at a time (the user-interface thread).

#include <cstdint>
#include <vector>

#include "text/paragraph.h"

class CTextEditBase;

class CTextCaret {
public:
    // Only the first call takes effect: window := the owner's first view's window.
    void Init(CTextEditBase* owner, int32_t x, int32_t y, int32_t width, int32_t height);
    // Moves the caret and maps it through the owner's views, scrolling it into view when asked.
    void SetPos(int32_t x, int32_t y, int32_t scroll);
    void SetWidth(int32_t pixels) { width = pixels; }
    void SetHeight(int32_t twips) { height = twips; }
    // Toggles the shown phase and asks the views to repaint the caret (only while on and owned).
    void Draw();
    void DrawIfWindow();
    // Shows the caret at once (after a move), whatever the blink phase was.
    void Show();
    void StartBlink(void* win);
    void StopBlink(void* win);
    bool IsBlinking(void* win) const;
    // A blink tick of a window's timer; ticks of windows not registered are ignored.
    void Tick(void* win);

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 2;   // pixels
    int32_t height = 0;  // twips
    void* window = nullptr;
    int32_t initialised = 0;
    int32_t on = 0;
    int32_t shown = 0;
    CTextEditBase* owner = nullptr;  // non-owning: the editor holding this caret

private:
    std::vector<void*> m_blinking;  // windows whose timers blink this caret, in start order
};

// Walks the characters of one paragraph across runs and continuation lines.
class CCharIterator {
public:
    CCharIterator(CParagraph* line, int32_t ch);
    virtual ~CCharIterator() = default;
    int32_t Differs(const CCharIterator& other) const;
    bool AtEnd() const;
    char16_t GetChar() const;
    void Next();
    void Prev();
    // The position just after the current character.
    TEPosition GetPosition() const;

private:
    CParagraph* NextLine(int dir) const;
    CParagraph* m_line = nullptr;  // non-owning
    int32_t m_run = 0;             // index in the line's runs; runs.size() = end of the list
    int32_t m_offset = 0;
};
