// Every filter list of a PlaceObject3 tag in the shared SWF corpus (top level and inside sprites),
// read with the SWF record readers, applied to a 64 x 64 bitmap at scales 1 and 10: results stay
// inside the buffer cap, and the work bound lets every filter through, there and on a picture of
// a whole screen. Skipped without the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "swf/swffilter.h"
#include "swf/swfrecords.h"
#include "tests/support/swf_tags.h"

namespace {

// The raw filter-list bytes of a PlaceObject3 body; empty when it has none.
std::vector<uint8_t> FilterBytes(const std::vector<uint8_t>& body) {
    try {
        SwfCursor in(body.data(), body.size());
        const uint16_t flags = in.U16();
        if (!(flags & 0x100)) return {};
        in.U16();
        if (flags & 0x800) in.String();
        if (flags & 0x02) in.U16();
        if (flags & 0x04) in.Matrix();
        if (flags & 0x08) in.Cxform(true);
        if (flags & 0x10) in.U16();
        if (flags & 0x20) in.String();
        if (flags & 0x40) in.U16();
        return std::vector<uint8_t>(body.begin() + static_cast<long>(in.Pos()), body.end());
    } catch (const DamagedDataError&) {
        return {};
    }
}

// lists: the distinct filter lists, their bytes held as strings.
void Collect(const std::vector<uint8_t>& tags, size_t pos, std::set<std::string>& lists) {
    while (pos + 2 <= tags.size()) {
        const uint16_t head = uint16_t(tags[pos] | tags[pos + 1] << 8);
        pos += 2;
        size_t len = head & 0x3F;
        if (len == 0x3F) {
            if (pos + 4 > tags.size()) return;
            len = tags[pos] | tags[pos + 1] << 8 | tags[pos + 2] << 16 | size_t{tags[pos + 3]} << 24;
            pos += 4;
        }
        if (len > tags.size() - pos) return;
        const std::vector<uint8_t> body(tags.begin() + long(pos), tags.begin() + long(pos + len));
        if ((head >> 6) == 70) {
            auto bytes = FilterBytes(body);
            if (!bytes.empty()) lists.emplace(bytes.begin(), bytes.end());
        } else if ((head >> 6) == 39 && body.size() > 4) {
            Collect(body, 4, lists);
        }
        pos += len;
        if ((head >> 6) == 0) return;
    }
}

}  // namespace

TEST(BitmapFiltersCorpus, EveryPlacedFilterListStaysInsideTheCap) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
    std::set<std::string> lists;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        for (const auto& tag : swftest::ReadFileTags(file)) {
            if (tag.code == 70 || tag.code == 39) {
                std::vector<uint8_t> whole = tag.whole;
                whole.push_back(0), whole.push_back(0);  // an End tag
                Collect(whole, 0, lists);
            }
        }
    }
    std::vector<uint8_t> px(64 * 64 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 >> 3);
    size_t filters = 0;
    for (const auto& bytes : lists) {
        SwfCursor in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        SwfFilterList list;
        ReadFilterList(in, list);
        for (double scale : {1.0, 10.0}) {
            std::vector<uint8_t> cur = px;
            int32_t w = 64, h = 64;
            FilterWorkBudget budget, screen;
            int32_t sw = 1920, sh = 1080;
            for (const auto& filter : list) {
                if (!filter) continue;
                ASSERT_TRUE(budget.Admit(*filter, w, h, scale, 64));
                ASSERT_TRUE(screen.Admit(*filter, sw, sh, scale, 1080));
                const FilterSize next = FilterResultSize(*filter, sw, sh, scale, 1080);
                sw = int32_t(next.width), sh = int32_t(next.height);
                cur = ApplySWFFilter(cur.data(), w, h, *filter, scale);
                ASSERT_LE(int64_t{w} * h, kMaxFilterPixels);
                ASSERT_EQ(cur.size(), size_t(w) * size_t(h) * 4);
                ++filters;
            }
        }
    }
    std::cout << "[ corpus ] " << lists.size() << " distinct filter lists, " << filters << " filter runs\n";
}
