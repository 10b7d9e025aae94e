#pragma once
// Sorting by 64-bit keys without comparisons: a least-significant-digit radix sort, whose passes
// do not branch on the data. Small inputs go to a comparison sort.
//
// Thread safety: the functions keep no state and may run on several threads at once on different
// data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/largeblocks.h"

namespace v2 {

// Sorts items by a 64-bit key taken from each (key(item)), stably: items with equal keys keep
// their order.
// spare is scratch space, kept by callers that sort often.
template <class T, class KeyOf, class A, class B>
void SortByKey(std::vector<T, A>& items, KeyOf key, std::vector<T, B>& spare) {
    const size_t n = items.size();
    if (n < 256) {
        std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
        return;
    }
    // Every byte's counts in one read (on the stack: a small sort should not allocate).
    size_t count[8 * 256] = {};
    for (const T& item : items) {
        const uint64_t k = key(item);
        for (int d = 0; d < 8; ++d) ++count[size_t(d) * 256 + ((k >> (8 * d)) & 255)];
    }
    if (spare.size() < n) spare.resize(n);
    T* src = items.data();
    T* dst = spare.data();
    for (int d = 0; d < 8; ++d) {
        size_t* c = count + size_t(d) * 256;
        if (c[(key(src[0]) >> (8 * d)) & 255] == n) continue;  // one digit for all: nothing moves
        size_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            const size_t t = c[b];
            c[b] = sum;
            sum += t;
        }
        for (size_t i = 0; i < n; ++i) dst[c[(key(src[i]) >> (8 * d)) & 255]++] = src[i];
        std::swap(src, dst);
    }
    if (src != items.data()) std::copy(src, src + n, items.data());
}

// Sorts items stably by a key below 2^bits (bits at most 64), in as few passes of at most
// eleven bits as the keys need: short keys, as ranks within a known range, sort in two or three
// passes where the byte-wise sort above would take one per byte.
template <class T, class KeyOf, class A, class B>
void SortByShortKey(std::vector<T, A>& items, KeyOf key, int bits, std::vector<T, B>& spare) {
    const size_t n = items.size();
    if (n < 256) {
        std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
        return;
    }
    if (bits <= 0) return;
    const int passes = (bits + 10) / 11, width = (bits + passes - 1) / passes;
    const uint64_t digits = uint64_t(1) << width;
    size_t count[size_t(1) << 11];
    if (spare.size() < n) spare.resize(n);
    T* src = items.data();
    T* dst = spare.data();
    for (int d = 0; d < passes; ++d) {
        const int shift = d * width;
        std::fill(count, count + digits, size_t(0));
        for (size_t i = 0; i < n; ++i) ++count[(key(src[i]) >> shift) & (digits - 1)];
        if (count[(key(src[0]) >> shift) & (digits - 1)] == n) continue;  // one digit for all
        size_t sum = 0;
        for (uint64_t b = 0; b < digits; ++b) {
            const size_t t = count[b];
            count[b] = sum;
            sum += t;
        }
        for (size_t i = 0; i < n; ++i) dst[count[(key(src[i]) >> shift) & (digits - 1)]++] = src[i];
        std::swap(src, dst);
    }
    if (src != items.data()) std::copy(src, src + n, items.data());
}

template <class T, class KeyOf, class A>
void SortByKey(std::vector<T, A>& items, KeyOf key) {
    std::vector<T, LargeBlockAllocator<T>> spare;
    SortByKey(items, key, spare);
}

// Sorts plain keys. Equal keys are equal values, so a small input may take the unstable sort,
// which needs no buffer.
template <class A, class B>
void SortKeys(std::vector<uint64_t, A>& keys, std::vector<uint64_t, B>& spare) {
    if (keys.size() < 256) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    SortByKey(keys, [](uint64_t k) { return k; }, spare);
}

template <class A>
void SortKeys(std::vector<uint64_t, A>& keys) {
    std::vector<uint64_t, LargeBlockAllocator<uint64_t>> spare;
    SortKeys(keys, spare);
}

}  // namespace v2
