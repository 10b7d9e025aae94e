#pragma once
// Sorting of plain 64-bit keys without comparisons: a least-significant-digit radix sort, whose
// passes do not branch on the data. Small inputs go to std::sort.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace v2 {

inline void SortKeys(std::vector<uint64_t>& keys) {
    const size_t n = keys.size();
    if (n < 256) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    // Every byte's counts in one read.
    std::vector<size_t> count(8 * 256, 0);
    for (const uint64_t k : keys)
        for (int d = 0; d < 8; ++d) ++count[size_t(d) * 256 + ((k >> (8 * d)) & 255)];
    std::vector<uint64_t> spare(n);
    uint64_t* src = keys.data();
    uint64_t* dst = spare.data();
    for (int d = 0; d < 8; ++d) {
        size_t* c = count.data() + size_t(d) * 256;
        if (c[(src[0] >> (8 * d)) & 255] == n) continue;  // one digit for all: nothing moves
        size_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            const size_t t = c[b];
            c[b] = sum;
            sum += t;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint64_t k = src[i];
            dst[c[(k >> (8 * d)) & 255]++] = k;
        }
        std::swap(src, dst);
    }
    if (src != keys.data()) std::copy(src, src + n, keys.data());
}

}  // namespace v2
