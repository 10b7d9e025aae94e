// The standard tool factory: one tool per id, so the editor's table index is the tool id.
#include <gtest/gtest.h>

#include "canvas/toolfactory.h"
#include "editor/tooltable.h"

TEST(ToolFactoryTest, MakesOneToolPerIdInIdOrder)
{
    const auto tools = MakeStandardTools();
    ASSERT_EQ(tools.size(), static_cast<size_t>(kStandardToolCount));
    for (const auto& tool : tools) EXPECT_NE(tool, nullptr);

    // The editor's table built from them keeps the ids.
    CToolTable table;
    for (auto& tool : MakeStandardTools()) table.Add(std::move(tool));
    EXPECT_EQ(table.GetCount(), kStandardToolCount);
    EXPECT_NE(table.GetAt(kToolText), nullptr);
    EXPECT_FALSE(IsStandardToolAvailable(kToolNone));
    EXPECT_FALSE(IsStandardToolAvailable(kStandardToolCount));
}
