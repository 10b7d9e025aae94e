// Every action block of the real SWF files of the shared corpus is listed and decompiled without a
// crash, and the listing's record boundaries agree with an independent record walker.
#include "swf_action_blocks.h"

#include "decompiler/actiondecompiler.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The record offsets of a block, skipping what a branch lands in the middle of, as the decompiler
// does.
std::vector<int32_t> RecordOffsets(const std::vector<uint8_t>& b) {
    std::vector<int32_t> offsets;
    size_t pos = 0;
    while (pos < b.size()) {
        offsets.push_back(static_cast<int32_t>(pos));
        const uint8_t code = b[pos];
        size_t p = pos + 1;
        size_t n = 0;
        if (code >= 0x80) {
            n = (p < b.size() ? b[p] : 0) | (p + 1 < b.size() ? b[p + 1] << 8 : 0);
            p = std::min(p + 2, b.size());
        }
        n = std::min(n, b.size() - p);
        if (n > 0 && p >= 8 && (b[p - 8] == 0x99 || b[p - 8] == 0x9D) && b[p - 7] == 2 && b[p - 6] == 0) {
            const int d = static_cast<int16_t>(b[p - 5] | b[p - 4] << 8);
            if (d > 0 && static_cast<size_t>(d) < n + 3) n = d > 3 ? d - 3 : 0;
        }
        pos = p + n;
    }
    return offsets;
}

}  // namespace

TEST(As2Corpus, EveryActionBlockListsAndWalks) {
    const auto files = swfblocks::CorpusFiles(std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf");
    if (files.empty()) GTEST_SKIP() << "no SWF corpus";
    std::map<std::string, int> blocks;
    std::map<std::string, std::set<std::string>> filesWith;
    size_t statements = 0;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        for (const swfblocks::ActionBlock& block : swfblocks::FromFile(path)) {
            ++blocks[block.kind];
            filesWith[block.kind].insert(name);
            CSWFActionDecompiler d(block.bytes.data(), static_cast<uint32_t>(block.bytes.size()), block.version);
            d.ListActions(false);
            std::vector<int32_t> listed;
            for (const auto& line : d.ListingLines()) listed.push_back(line->offset);
            ASSERT_EQ(listed, RecordOffsets(block.bytes)) << name << " " << block.kind;
            d.Decompile();
            EXPECT_FALSE(d.Truncated()) << name;
            statements += d.Statements().size();
        }
    }
    for (const auto& [kind, n] : blocks) {
        std::printf("%s: %d blocks in %zu files\n", kind.c_str(), n, filesWith[kind].size());
    }
    std::printf("statements: %zu\n", statements);
    EXPECT_GE(filesWith["DoAction"].size(), 100u);
    EXPECT_GT(blocks["DoInitAction"], 0);
    EXPECT_GT(blocks["Button"], 0);
    EXPECT_GT(blocks["ClipEvent"], 0);
}
