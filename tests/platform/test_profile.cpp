/*
 * Checks how integers are parsed from and stored as profile text, and how the global profile is
 * swapped.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

TEST(Profile, IntegerEntriesReadLikeTheClassicReaderAndFallBackWhenUnreadable) {
    CMemoryProfile profile;
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"400", 400},      {"  -12", -12},  {"+7", 7},         {"12abc", 12},
        {"", 99},          {"abc", 99},     {"+-5", 99},       {"2147483647", 2147483647},
        {"2147483648", 99}, {"-2147483648", INT32_MIN}, {"99999999999999999999", 99},
    };
    // The fallback is 99, so an expected 99 means unreadable text: 2147483648 is one past
    // INT32_MAX and falls back instead of wrapping.
    for (const Case& c : cases) {
        profile.WriteString("Views\\Grid", "X-Distance", c.text);
        EXPECT_EQ(profile.GetInt("Views\\Grid", "X-Distance", 99), c.expected) << c.text;
    }
    EXPECT_EQ(profile.GetInt("Views\\Grid", "Missing", 5), 5);
}

TEST(Profile, WrittenIntegersReadBackAndWritesAreCounted) {
    CMemoryProfile profile;
    profile.WriteInt("View\\Snap", "options", -16);
    profile.WriteInt("View\\Snap", "edge", 1);
    EXPECT_EQ(profile.ReadString("View\\Snap", "options").value(), "-16");
    EXPECT_EQ(profile.GetInt("View\\Snap", "options", 0), -16);
    EXPECT_EQ(profile.WriteCount(), 2u);

    SetProfile(&profile);
    EXPECT_EQ(&GetProfile(), &profile);
    // Null detaches the local profile before it is destroyed at the end of the test; GetProfile
    // still returns another one.
    SetProfile(nullptr);
    EXPECT_NE(&GetProfile(), &profile);
}
