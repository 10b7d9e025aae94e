#pragma once
// Dragging a resource element onto the canvas: the drag carries the process id and a token of the
// item registry, never an address. The canvas takes a drop only when the process id is its own
// and the token names an item that still lives; anything else (another program's drag, a token
// whose list was emptied, damaged bytes) is refused.
//
// Thread safety: a registry is used by one thread (the user-interface thread).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ResListItem;
class kepMCObj;

inline constexpr char kResourceDragMime[] = "application/x-plindoria-resource";

struct ResourceDragData {
    int64_t processId = 0;
    uint64_t token = 0;
    bool operator==(const ResourceDragData&) const = default;
};

// "<process id> <token>" in decimal ASCII.
std::string EncodeResourceDrag(const ResourceDragData& data);
// The strict reverse: two decimal numbers separated by one blank, nothing else; a token of 0 or
// numbers out of range give nullopt.
std::optional<ResourceDragData> DecodeResourceDrag(std::string_view bytes);

class CResourceDragRegistry {
public:
    // A new token (never 0, never reused) for the item; the registry does not keep it alive.
    uint64_t Register(const std::shared_ptr<ResListItem>& item);
    // The element of a live token (read on first use), or null for an unknown token, an item
    // that is gone, or an item without a readable element.
    kepMCObj* Resolve(uint64_t token) const;
    // Tokens whose items are gone are dropped.
    void Prune();
    size_t Size() const { return items_.size(); }

private:
    std::map<uint64_t, std::weak_ptr<ResListItem>> items_;
    uint64_t next_ = 1;
};
