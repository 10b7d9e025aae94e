// The editor's settings readers over a profile whose entries hold arbitrary text. Every value read
// lies within its bounds, and what is written back reads back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/editorsettings.h"
#include "editor/snap.h"
#include "platform/profile.h"

namespace {

struct Entry {
    std::string_view section;
    std::string_view name;
};

constexpr Entry kEntries[] = {
    {kGridSection, "X-Distance"},     {kGridSection, "Y-Distance"},    {kGridSection, "Color"},
    {kGridSection, "Show"},           {kGridSection, "Constrain"},     {kGuideLineSection, "Show"},
    {kRulerSection, "Show"},          {kToolsSection, "Draw As"},      {kSnapSection, "options"},
    {kSnapSection, "hcenter"},        {kSnapSection, "vcenter"},       {kSnapSection, "edge"},
    {kRoundRectSection, "Radius"},    {kPolygonSection, "Vertex"},     {kStarSection, "Vertex"},
    {kBrushSection, "Size"},          {kBrushSection, "Style"},        {kBrushSection, "Smoothing"},
    {kEraserSection, "Size"},         {kEraserSection, "Style"},
};
constexpr size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

bool Within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

// Input: records of one byte naming an entry (modulo the entry count), one byte of length, then
// that many bytes of value text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryProfile profile;
    size_t i = 0;
    while (i + 2 <= size) {
        const Entry& e = kEntries[data[i] % kEntryCount];
        const size_t len = data[i + 1];
        i += 2;
        const size_t take = len < size - i ? len : size - i;
        profile.WriteString(e.section, e.name, std::string_view(reinterpret_cast<const char*>(data + i), take));
        i += take;
    }

    const TViewSettings view = ReadViewSettings(profile);
    const TToolSettings tools = ReadToolSettings(profile);
    TSnapInfo snap;
    snap.LoadSettings(profile);

    Check(Within(view.gridXDistance, kGridDistanceMin, kGridDistanceMax));
    Check(Within(view.gridYDistance, kGridDistanceMin, kGridDistanceMax));
    Check(view.gridColour <= 0xFFFFFFu);
    Check(Within(view.drawAs, 0, kDrawAsMax));
    Check(Within(tools.roundRectRadius, kRoundRectRadiusMin, kRoundRectRadiusMax));
    Check(Within(tools.polygonVertices, kVertexCountMin, kVertexCountMax));
    Check(Within(tools.starVertices, kVertexCountMin, kVertexCountMax));
    Check(Within(tools.brushSize, kTipSizeMin, kTipSizeMax) && Within(tools.eraserSize, kTipSizeMin, kTipSizeMax));
    Check(Within(tools.brushStyle, 0, kTipStyleMax) && Within(tools.eraserStyle, 0, kTipStyleMax));
    Check(Within(tools.brushSmoothing, 0, kSmoothingMax));
    Check((snap.options & ~kSnapAllOptions) == 0);

    CMemoryProfile back;
    WriteViewSettings(back, view);
    WriteToolSettings(back, tools);
    snap.SaveSettings(back);
    Check(ReadViewSettings(back) == view);
    Check(ReadToolSettings(back) == tools);
    TSnapInfo again;
    again.LoadSettings(back);
    Check(again.options == snap.options && again.hcenter == snap.hcenter && again.vcenter == snap.vcenter &&
          again.edge == snap.edge);
    return 0;
}
