#include "decompiler/nodetext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>

namespace {

constexpr size_t kChunk = 64 * 1024;

// Ids of arenas; 0 stays free for "no arena". An id is only compared with the open arena's, and
// texts of an arena never outlive it, so an id coming round again after 2^32 arenas is harmless.
uint32_t NextArenaId() {
    static std::atomic<uint32_t> next{0};
    uint32_t id = next.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0) id = next.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

}  // namespace

CNodeTextArena::CNodeTextArena(size_t limit) : m_limit(limit), m_id(NextArenaId()) {}

CNodeTextArena::~CNodeTextArena() = default;

CNodeTextArena::Scope::Scope(CNodeTextArena& arena) : m_previous(t_open) {
    t_open = &arena;
    t_openId = arena.m_id;
}

CNodeTextArena::Scope::~Scope() {
    t_open = m_previous;
    t_openId = m_previous != nullptr ? m_previous->m_id : 0;
}

char* CNodeTextArena::AllocateSlow(size_t n) {
    const size_t used = Used();
    if (n > m_limit || used > m_limit - n) return nullptr;
    if (n > kChunk / 4) {
        // A large text gets a chunk of its own; small texts go on filling the current one.
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(n));
        m_used += n;
        return m_chunks.back().get();
    }
    // The rest of the current chunk is given up. Chunks grow from a small first one (many runs
    // are short), and end at the limit at the latest.
    const size_t size = std::max(n, std::min(m_nextChunk, m_limit - used));
    if (m_nextChunk < kChunk) m_nextChunk *= 2;
    m_chunks.push_back(std::make_unique_for_overwrite<char[]>(size));
    m_used = used;
    m_begin = m_chunks.back().get();
    m_cur = m_begin + n;
    m_end = m_begin + size;
    return m_begin;
}

char* CNodeText::ReserveHeap(size_t n) {
    if (n >= UINT32_MAX) throw std::length_error("decompiled text too long");
    // A heap block: the count of owners, then the characters and a 0.
    char* block = static_cast<char*>(::operator new(sizeof(HeapBlock) + n + 1));
    auto* head = new (block) HeapBlock;
    head->owners.store(1, std::memory_order_relaxed);
    head->size = static_cast<uint32_t>(n);
    char* p = block + sizeof(HeapBlock);
    p[n] = 0;
    m_size = static_cast<uint32_t>(n);
    m_arena = 0;
    m_data = p;
    return p;
}

void CNodeText::ReleaseHeap() noexcept {
    HeapBlock* head = BlockOf(m_data);
    if (head->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        head->~HeapBlock();
        ::operator delete(static_cast<void*>(head));
    }
    m_data = nullptr;
}

std::ostream& operator<<(std::ostream& os, const CNodeText& t) { return os << t.view(); }
