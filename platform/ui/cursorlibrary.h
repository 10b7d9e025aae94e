#pragma once
// The canvas cursors by resource id: 102 .. 142 and 258 give a cached QCursor drawn in code (a
// black outline with a white halo, so the tip shows on any colour); 0 and every other id give
// the arrow. The program's own cursors (the panes' and dialogs', such as 196, the resource list's
// over a selected shape clip it would replace) are a table apart, by their own ids, drawn the
// same way.
// Thread safety: none; GUI thread only (the cache is unsynchronised).

#include <QCursor>

#include <cstdint>
#include <map>

class CCursorLibrary {
public:
    static constexpr int32_t kFirstId = 102;
    static constexpr int32_t kLastId = 142;
    static constexpr int32_t kExtraId = 258;

    static CCursorLibrary& Instance();
    static bool IsKnownId(int32_t id)
    {
        return (id >= kFirstId && id <= kLastId) || id == kExtraId;
    }

    // The cursor of the id (made at the first request, then cached).
    const QCursor& Cursor(int32_t id);
    size_t CachedCount() const { return cache_.size(); }

    // The program's own cursors: the eyedropper (a pipette whose tip picks the colour: the colour
    // swatch, the swatch pop-up's screen pick, the Colors pane's eyedropper) and the resource
    // list's (over a selected shape clip it would replace).
    static constexpr int32_t kProgramEyedropper = 136;
    static constexpr int32_t kResourceListId = 196;
    static bool IsProgramId(int32_t id) { return id == kProgramEyedropper || id == kResourceListId; }
    // The program's cursor of the id (made at the first request, then cached); the arrow for an
    // id it does not have.
    const QCursor& ProgramCursor(int32_t id);

private:
    std::map<int32_t, QCursor> cache_;
    std::map<int32_t, QCursor> programCache_;
};
