#pragma once
// The text of a decompiled node (an operand's rendered expression, a statement's line): an
// immutable string handle. Copies share the characters, so an expression's text is made once and
// every copy of the operand (a register value read back, a condition the passes negate, a
// statement showing its value) points at the same bytes.
//
// Storage: while a CNodeTextArena is open on the thread (a decompiling run opens its own for the
// walk and the passes), new texts are cut from it and all of them go at once when the arena is
// destroyed; outside one, a text is a reference-counted heap block. A text of an arena that is
// not the thread's open one is copied, never shared, when it is copied or moved into another
// text: texts made while a run's arena is open must live in nodes of that run (the run owns its
// arena and drops it after its nodes), and a text read after the run (or by another run) is
// copied out. Thread safety: one text belongs to one thread at a time; heap blocks count their
// owners atomically, so copies may be dropped on different threads.

#include <atomic>
#include <compare>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CNodeTextArena {
public:
    // limit: the bytes the arena hands out in all; past it new texts go to the heap.
    explicit CNodeTextArena(size_t limit);
    ~CNodeTextArena();
    CNodeTextArena(const CNodeTextArena&) = delete;
    CNodeTextArena& operator=(const CNodeTextArena&) = delete;

    // Opens the arena on the thread for its lifetime (the previous one is open again after it).
    class Scope {
    public:
        explicit Scope(CNodeTextArena& arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CNodeTextArena* m_previous;
    };

    // n bytes of storage, or null when the arena's limit would be passed.
    char* Allocate(size_t n) {
        if (static_cast<size_t>(m_end - m_cur) >= n) {
            char* p = m_cur;
            m_cur += n;
            return p;
        }
        return AllocateSlow(n);
    }
    uint32_t Id() const { return m_id; }
    // Bytes handed out so far.
    size_t Used() const { return m_used + static_cast<size_t>(m_cur - m_begin); }

    static CNodeTextArena* Open() { return t_open; }
    static constexpr size_t kFirstChunk = 4 * 1024;
    static uint32_t OpenId() { return t_openId; }

private:
    char* AllocateSlow(size_t n);

    struct Chunk {
        Chunk* next;  // the chunk made before it
        size_t size;  // bytes of storage after the header
        char* Data() { return reinterpret_cast<char*>(this + 1); }
    };
    static Chunk* NewChunk(size_t size);
    static void DropChunk(Chunk* chunk) noexcept;

    Chunk* m_chunks = nullptr;
    char* m_begin = nullptr;
    char* m_cur = nullptr;
    char* m_end = nullptr;
    size_t m_used = 0;  // bytes of the chunks before the current one
    size_t m_limit;
    size_t m_nextChunk = kFirstChunk;
    uint32_t m_id;

    static inline thread_local CNodeTextArena* t_open = nullptr;
    static inline thread_local uint32_t t_openId = 0;
};

class CNodeText {
public:
    static constexpr size_t npos = std::string::npos;

    CNodeText() noexcept = default;
    explicit CNodeText(std::string_view s) { Make(s); }
    explicit CNodeText(const char* s) { Make(std::string_view(s)); }
    explicit CNodeText(const std::string& s) { Make(std::string_view(s)); }
    CNodeText(const CNodeText& other) { CopyFrom(other); }
    CNodeText(CNodeText&& other) { MoveFrom(other); }
    ~CNodeText() { Release(); }

    CNodeText& operator=(const CNodeText& other) {
        if (this != &other) {
            CNodeText copy(other);
            Swap(copy);
        }
        return *this;
    }
    CNodeText& operator=(CNodeText&& other) {
        if (this != &other) {
            CNodeText taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }
    CNodeText& operator=(std::string_view s) {
        CNodeText made(s);
        Swap(made);
        return *this;
    }
    CNodeText& operator=(const char* s) { return *this = std::string_view(s); }
    CNodeText& operator=(const std::string& s) { return *this = std::string_view(s); }

    // The parts one after the other, made in one piece of storage.
    static CNodeText Concat(std::initializer_list<std::string_view> parts) {
        size_t n = 0;
        for (const std::string_view part : parts) n += part.size();
        CNodeText out;
        if (n == 0) return out;
        char* p = out.Reserve(n);
        for (const std::string_view part : parts) {
            if (part.empty()) continue;
            std::memcpy(p, part.data(), part.size());
            p += part.size();
        }
        return out;
    }

    // A text of n characters that fill writes (fill(char* p) writes exactly n characters).
    template <typename Fill>
    static CNodeText Filled(size_t n, Fill&& fill) {
        CNodeText out;
        if (n != 0) fill(out.Reserve(n));
        return out;
    }

    size_t size() const { return m_size; }
    size_t length() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const char* data() const { return m_data != nullptr ? m_data : ""; }
    const char* c_str() const { return data(); }
    const char* begin() const { return data(); }
    const char* end() const { return data() + m_size; }
    char operator[](size_t i) const { return m_data[i]; }
    char front() const { return m_data[0]; }
    char back() const { return m_data[m_size - 1]; }
    std::string_view view() const { return {data(), m_size}; }
    operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
    operator std::string() const { return std::string(view()); }  // NOLINT(google-explicit-constructor)

    size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }
    size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
    size_t rfind(std::string_view s, size_t pos = npos) const { return view().rfind(s, pos); }
    size_t rfind(char c, size_t pos = npos) const { return view().rfind(c, pos); }
    size_t find_first_of(std::string_view s, size_t pos = 0) const { return view().find_first_of(s, pos); }
    size_t find_first_not_of(std::string_view s, size_t pos = 0) const { return view().find_first_not_of(s, pos); }
    size_t find_last_of(std::string_view s, size_t pos = npos) const { return view().find_last_of(s, pos); }
    bool starts_with(std::string_view s) const { return view().starts_with(s); }
    bool starts_with(char c) const { return view().starts_with(c); }
    bool ends_with(std::string_view s) const { return view().ends_with(s); }
    bool ends_with(char c) const { return view().ends_with(c); }
    int compare(std::string_view s) const { return view().compare(s); }
    std::string substr(size_t pos = 0, size_t n = npos) const { return std::string(view().substr(pos, n)); }

    void clear() {
        CNodeText none;
        Swap(none);
    }
    void reserve(size_t) {}
    CNodeText& append(std::string_view s) {
        CNodeText joined = Concat({view(), s});
        Swap(joined);
        return *this;
    }
    CNodeText& operator+=(std::string_view s) { return append(s); }
    CNodeText& operator+=(char c) { return append(std::string_view(&c, 1)); }

    void Swap(CNodeText& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_arena, other.m_arena);
    }

    friend bool operator==(const CNodeText& a, const CNodeText& b) { return a.view() == b.view(); }
    friend bool operator==(const CNodeText& a, std::string_view b) { return a.view() == b; }
    friend std::strong_ordering operator<=>(const CNodeText& a, const CNodeText& b) { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const CNodeText& a, std::string_view b) { return a.view() <=> b; }

    friend std::string operator+(const CNodeText& a, const CNodeText& b) { return Joined(a.view(), b.view()); }
    friend std::string operator+(const CNodeText& a, std::string_view b) { return Joined(a.view(), b); }
    friend std::string operator+(std::string_view a, const CNodeText& b) { return Joined(a, b.view()); }
    friend std::string operator+(const char* a, const CNodeText& b) { return Joined(a, b.view()); }
    friend std::string operator+(const CNodeText& a, const char* b) { return Joined(a.view(), b); }
    friend std::string operator+(std::string&& a, const CNodeText& b) { return std::move(a.append(b.view())); }
    friend std::string operator+(const CNodeText& a, char b) { return Joined(a.view(), std::string_view(&b, 1)); }
    friend std::string operator+(char a, const CNodeText& b) { return Joined(std::string_view(&a, 1), b.view()); }

    friend std::ostream& operator<<(std::ostream& os, const CNodeText& t);

private:
    struct HeapBlock {
        std::atomic<uint32_t> owners;
        uint32_t size;
    };
    static_assert(sizeof(HeapBlock) == 8);

    static std::string Joined(std::string_view a, std::string_view b) {
        std::string out;
        out.reserve(a.size() + b.size());
        out.append(a);
        out.append(b);
        return out;
    }
    // Storage for n characters and the closing 0, from the open arena or the heap.
    char* Reserve(size_t n) {
        CNodeTextArena* arena = CNodeTextArena::Open();
        if (arena != nullptr && n < kArenaTextLimit) {
            if (char* p = arena->Allocate(n + 1)) {
                m_size = static_cast<uint32_t>(n);
                m_arena = arena->Id();
                m_data = p;
                p[n] = 0;
                return p;
            }
        }
        return ReserveHeap(n);
    }
    char* ReserveHeap(size_t n);
    void Make(std::string_view s) {
        if (s.empty()) return;
        char* p = Reserve(s.size());
        std::memcpy(p, s.data(), s.size());
    }
    void CopyFrom(const CNodeText& other) {
        if (other.m_data == nullptr) return;
        if (other.m_arena == 0) {
            BlockOf(other.m_data)->owners.fetch_add(1, std::memory_order_relaxed);
        } else if (other.m_arena != CNodeTextArena::OpenId()) {
            Make(other.view());
            return;
        }
        m_data = other.m_data;
        m_size = other.m_size;
        m_arena = other.m_arena;
    }
    void MoveFrom(CNodeText& other) {
        if (other.m_data == nullptr) return;
        if (other.m_arena != 0 && other.m_arena != CNodeTextArena::OpenId()) {
            Make(other.view());
            return;
        }
        m_data = other.m_data;
        m_size = other.m_size;
        m_arena = other.m_arena;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_arena = 0;
    }
    static constexpr size_t kArenaTextLimit = size_t{1} << 30;
    void Release() noexcept {
        if (m_arena == 0 && m_data != nullptr) ReleaseHeap();
    }
    void ReleaseHeap() noexcept;
    static HeapBlock* BlockOf(const char* data) {
        return reinterpret_cast<HeapBlock*>(const_cast<char*>(data) - sizeof(HeapBlock));
    }

    const char* m_data = nullptr;  // null for the empty text; else size characters and a 0
    uint32_t m_size = 0;
    uint32_t m_arena = 0;  // the arena's id; 0: a heap block (or empty)
};
