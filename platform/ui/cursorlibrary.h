#pragma once
// The program's cursors by resource id: 102 .. 142 and 258 (the canvas's) and 196 (the resource
// list's over a selected shape clip it would replace) give a cached QCursor drawn in code (a black
// outline with a white halo, so the tip shows on any colour); 0 and every other id give the arrow.
// Thread safety: none; GUI thread only (the cache is unsynchronised).

#include <QCursor>

#include <cstdint>
#include <map>

class CCursorLibrary {
public:
    static constexpr int32_t kFirstId = 102;
    static constexpr int32_t kLastId = 142;
    static constexpr int32_t kExtraId = 258;
    static constexpr int32_t kResourceListId = 196;

    static CCursorLibrary& Instance();
    static bool IsKnownId(int32_t id)
    {
        return (id >= kFirstId && id <= kLastId) || id == kExtraId || id == kResourceListId;
    }

    // The cursor of the id (made at the first request, then cached).
    const QCursor& Cursor(int32_t id);
    size_t CachedCount() const { return cache_.size(); }

private:
    std::map<int32_t, QCursor> cache_;
};
