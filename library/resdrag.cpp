/*
 * Converts a drag payload to text and back, and maps tokens to list items through weak pointers.
 * Register yields the token to encode; the receiver decodes the bytes and passes the token to
 * Resolve. Resolve sees no process id, so the caller must compare it first.
 */
#include "library/resdrag.h"

#include <charconv>

#include "library/respackage.h"

// Does not validate: default data gives "0 0", which DecodeResourceDrag refuses.
std::string EncodeResourceDrag(const ResourceDragData& data) {
    return std::to_string(data.processId) + " " + std::to_string(data.token);
}

std::optional<ResourceDragData> DecodeResourceDrag(std::string_view bytes) {
    const size_t blank = bytes.find(' ');
    if (blank == std::string_view::npos || blank == 0 || blank + 1 >= bytes.size()) return std::nullopt;
    // Refuses signs, since from_chars would accept "-5" for the signed process id; a second blank
    // fails here too.
    auto digitsOnly = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        // The largest uint64_t has 20 digits; from_chars still rejects 99999999999999999999 as out
        // of range.
        return !s.empty() && s.size() <= 20;
    };
    const std::string_view pid = bytes.substr(0, blank), token = bytes.substr(blank + 1);
    if (!digitsOnly(pid) || !digitsOnly(token)) return std::nullopt;
    ResourceDragData out;
    auto r1 = std::from_chars(pid.data(), pid.data() + pid.size(), out.processId);
    auto r2 = std::from_chars(token.data(), token.data() + token.size(), out.token);
    if (r1.ec != std::errc() || r1.ptr != pid.data() + pid.size() || r2.ec != std::errc() ||
        r2.ptr != token.data() + token.size() || out.token == 0 || out.processId <= 0)
        return std::nullopt;
    return out;
}

uint64_t CResourceDragRegistry::Register(const std::shared_ptr<ResListItem>& item) {
    Prune();
    const uint64_t token = next_++;
    items_[token] = item;
    return token;
}

kepMCObj* CResourceDragRegistry::Resolve(uint64_t token) const {
    const auto it = items_.find(token);
    if (it == items_.end()) return nullptr;
    // Locking keeps the item alive during GetObject.
    const std::shared_ptr<ResListItem> item = it->second.lock();
    return item ? item->GetObject() : nullptr;
}

void CResourceDragRegistry::Prune() {
    // erase returns the following iterator, so the loop never advances an erased one.
    for (auto it = items_.begin(); it != items_.end();)
        it = it->second.expired() ? items_.erase(it) : std::next(it);
}
