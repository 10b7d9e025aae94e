#include "decompiler/nodetext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define PL_TEXT_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL_TEXT_ARENA_ASAN 1
#endif
#endif
#ifdef PL_TEXT_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define PL_TEXT_ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define PL_TEXT_ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PL_TEXT_ARENA_POISON(p, n) ((void)(p), (void)(n))
#define PL_TEXT_ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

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

namespace {

// Up to kKeep chunks of finished arenas wait on each thread for the next arena (a run of the
// writer makes an arena per method). Under AddressSanitizer a waiting chunk stays poisoned.
class SpareChunks {
public:
    static constexpr size_t kKeep = 4;
    SpareChunks() = default;
    SpareChunks(const SpareChunks&) = delete;
    SpareChunks& operator=(const SpareChunks&) = delete;
    ~SpareChunks() {
        for (size_t i = 0; i < m_count; ++i) ::operator delete(m_chunks[i]);
        s_gone = true;
    }
    static SpareChunks* Instance() {
        if (s_gone) return nullptr;
        static thread_local SpareChunks spares;
        return &spares;
    }
    // A waiting chunk of at least size bytes of storage (header not counted), or null.
    void* Take(size_t size, size_t& got) {
        for (size_t i = m_count; i-- > 0;) {
            if (m_sizes[i] < size) continue;
            void* p = m_chunks[i];
            got = m_sizes[i];
            --m_count;
            m_chunks[i] = m_chunks[m_count];
            m_sizes[i] = m_sizes[m_count];
            return p;
        }
        return nullptr;
    }
    bool Keep(void* p, size_t size) {
        if (m_count == kKeep) return false;
        m_chunks[m_count] = p;
        m_sizes[m_count] = size;
        ++m_count;
        return true;
    }

private:
    void* m_chunks[kKeep] = {};
    size_t m_sizes[kKeep] = {};
    size_t m_count = 0;
    static thread_local bool s_gone;
};
thread_local bool SpareChunks::s_gone = false;

}  // namespace

CNodeTextArena::CNodeTextArena(size_t limit) : m_limit(limit), m_id(NextArenaId()) {}

CNodeTextArena::~CNodeTextArena() {
    while (m_chunks != nullptr) {
        Chunk* c = m_chunks;
        m_chunks = c->next;
        DropChunk(c);
    }
}

CNodeTextArena::Chunk* CNodeTextArena::NewChunk(size_t size) {
    if (size <= kChunk) {
        if (SpareChunks* spares = SpareChunks::Instance()) {
            size_t got = 0;
            if (void* p = spares->Take(size, got)) {
                PL_TEXT_ARENA_UNPOISON(p, sizeof(Chunk) + got);
                auto* c = static_cast<Chunk*>(p);
                c->size = got;
                return c;
            }
        }
    }
    auto* c = static_cast<Chunk*>(::operator new(sizeof(Chunk) + size));
    c->size = size;
    return c;
}

void CNodeTextArena::DropChunk(Chunk* c) noexcept {
    const size_t size = c->size;
    if (size <= kChunk) {
        if (SpareChunks* spares = SpareChunks::Instance()) {
            if (spares->Keep(c, size)) {
                PL_TEXT_ARENA_POISON(c, sizeof(Chunk) + size);
                return;
            }
        }
    }
    ::operator delete(static_cast<void*>(c));
}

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
        Chunk* c = NewChunk(n);
        c->next = m_chunks;
        m_chunks = c;
        m_used += n;
        return c->Data();
    }
    // The rest of the current chunk is given up. Chunks grow from a small first one (many runs
    // are short), and end at the limit at the latest.
    Chunk* c = NewChunk(std::max(n, std::min(m_nextChunk, m_limit - used)));
    if (m_nextChunk < kChunk) m_nextChunk *= 2;
    c->next = m_chunks;
    m_chunks = c;
    m_used = used;
    m_begin = c->Data();
    m_cur = m_begin + n;
    m_end = m_begin + std::min(c->size, m_limit - used);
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
