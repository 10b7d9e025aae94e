// The resource drag's bytes and its registry: only live tokens resolve.

#include <gtest/gtest.h>

#include <fstream>

#include "library/resdrag.h"
#include "library/respackage.h"
#include "tests/library/package_fixtures.h"

using namespace pkgtest;

// Checks the text form of a resource drag, two positive decimal numbers with one blank between,
// and the registry that turns a token back into an object while its list item lives. The registry
// does not keep items alive: once the list is emptied, its tokens resolve to null.
TEST(ResourceDrag, BytesRoundTripAndDamagedFormsAreRefused) {
    const ResourceDragData d{4242, 17};
    EXPECT_EQ(EncodeResourceDrag(d), "4242 17");
    EXPECT_EQ(DecodeResourceDrag("4242 17"), std::optional<ResourceDragData>(d));
    // A number too large for its type is refused rather than wrapped, and so are signs, zeros,
    // tabs and stray blanks.
    for (const char* bad : {"", "4242", "4242 ", " 17", "4242  17", "4242 0", "0 17", "-1 17", "4242 17 ", "42x 17",
                            "4242 99999999999999999999999", "4242 0x11", "4242\t17"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DecodeResourceDrag(bad), std::nullopt);
    }
}

TEST(ResourceDrag, OnlyLiveTokensResolve) {
    importtest::RegisterTypes();
    Bytes file;
    const Bytes movie = ThreeElementMovie();
    ASSERT_TRUE(BuildResourcePackage(movie.data(), movie.size(), file));
    std::vector<uint8_t> payload;
    ASSERT_TRUE(ReadResourcePayload(file.data(), file.size(), payload));
    CResourceDragRegistry registry;
    ResItemList list;
    ASSERT_EQ(list.LoadPackageFromPayload(payload), 3u);
    const uint64_t a = registry.Register(list.items[0]);
    const uint64_t b = registry.Register(list.items[1]);
    EXPECT_NE(a, b);
    EXPECT_EQ(registry.Resolve(a), list.items[0]->GetObject());
    EXPECT_NE(registry.Resolve(b), nullptr);
    EXPECT_EQ(registry.Resolve(0), nullptr);
    EXPECT_EQ(registry.Resolve(b + 1000), nullptr);
    // The list emptied: the tokens are dead and are dropped on the next registration.
    list.items.clear();
    EXPECT_EQ(registry.Resolve(a), nullptr);
    EXPECT_EQ(registry.Resolve(b), nullptr);
    ResItemList again;
    again.LoadPackageFromPayload(payload);
    const uint64_t c = registry.Register(again.items[0]);
    // Token numbers are not reused after their items die, so an old token cannot reach a newer
    // item.
    EXPECT_GT(c, b);
    // One entry is left: both dead ones went when the third item was registered.
    EXPECT_EQ(registry.Size(), 1u);
    EXPECT_EQ(registry.Resolve(a), nullptr);
}
