#pragma once
// A line buffer for text writers: a line's pieces go in with one room check and one copy each
// (no per-piece call into std::string), and the buffer goes to the output in one append. The
// storage is kept from one use to the next, so a writer that keeps one buffer allocates it only
// while its longest text grows.
// Thread safety: not thread-safe; a buffer belongs to one thread.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class CTextSink {
public:
    CTextSink() = default;
    CTextSink(const CTextSink&) = delete;
    CTextSink& operator=(const CTextSink&) = delete;

    size_t Size() const { return m_size; }
    std::string_view View() const { return {m_data.get(), m_size}; }

    // Up to four pieces, one after the other.
    void Put(std::string_view a, std::string_view b = {}, std::string_view c = {}, std::string_view d = {}) {
        const size_t n = a.size() + b.size() + c.size() + d.size();
        if (m_capacity - m_size < n) Grow(n);
        char* p = m_data.get() + m_size;
        p = Copy(p, a);
        p = Copy(p, b);
        p = Copy(p, c);
        Copy(p, d);
        m_size += n;
    }
    void Put(char c) {
        if (m_capacity == m_size) Grow(1);
        m_data[m_size++] = c;
    }

    // Appends the text to out and empties the buffer (its storage stays).
    void MoveTo(std::string& out) {
        if (m_size == 0) return;
        out.append(m_data.get(), m_size);
        m_size = 0;
    }

private:
    static char* Copy(char* p, std::string_view s) {
        if (!s.empty()) std::memcpy(p, s.data(), s.size());
        return p + s.size();
    }
    void Grow(size_t n) {
        const size_t capacity = std::max({m_size + n, 2 * m_capacity, size_t{4096}});
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size != 0) std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
