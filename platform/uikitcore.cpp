/*
 * Turns numbers, texts and stored settings into results the user interface can apply, without
 * touching a widget. Window placement makes a round trip: the save functions write entries under a
 * section made from the window's name, and the restore functions read them back, reject
 * implausible values and pass the rectangle through KeepRectOnScreen. The other functions depend
 * only on their arguments and a constant table.
 */
#include "platform/uikitcore.h"

#include "platform/profile.h"
#include "platform/uiservices.h"

#include <algorithm>
#include <cstring>

// In 0..200, position 75 gives 7500 / 200 = 37, rounded down; position 250 gives 125, shown as 25,
// and 400 gives 200, shown as 0.
int ProgressPercent(int32_t lower, int32_t upper, int32_t pos) {
    // Widened before subtracting: the distance between two int32_t values can exceed an int32_t,
    // and so can done * 100.
    const int64_t span = static_cast<int64_t>(upper) - lower;
    const int64_t done = static_cast<int64_t>(pos) - lower;
    if (span <= 0 || done < 0) return 0;
    const int64_t percent = done * 100 / span;
    return percent == 100 ? 100 : static_cast<int>(percent % 100);
}

std::string ProgressPercentText(int32_t lower, int32_t upper, int32_t pos) {
    return std::to_string(ProgressPercent(lower, upper, pos)) + "%";
}

namespace {

struct HelpTopic {
    int32_t id;
    const char* page;
};

// The first entry is also the answer for an unknown id, so it has to stay first.
constexpr HelpTopic kHelpTopics[] = {
    {0, "design/introduction.htm"},
    {108, "design/resources-panel.htm"},
    {4208, "design/color-effect-settings.htm"},
    {4230, "design/effect-settings.htm#shadow"},
    {263, "design/effect-settings.htm#bevel"},
    {264, "design/effect-settings.htm#glow"},
    {265, "design/effect-settings.htm#Reflection"},
    {305, "design/effect-settings.htm#Outline"},
    {337, "design/effect-settings.htm#Gradient"},
    {4231, "design/effect-settings.htm#hollow"},
    {340, "design/toolbar.htm#Opacity"},
    {232, "design/effect-settings.htm#texteffect"},
    {164, "design/template-window.htm"},
    {192, "design/import-swf.htm"},
    {106, "design/web.htm"},
    {107, "design/publish.htm"},
    {260, "design/export-logo-overview.htm"},
    {28681, "design/printersetup.htm"},
    {261, "design/pagesetup.htm"},
    {28680, "design/print.htm"},
};

}  // namespace

const char* OnlineHelpTopic(int32_t dialogId) {
    for (const HelpTopic& topic : kHelpTopics) {
        if (topic.id == dialogId) return topic.page;
    }
    return kHelpTopics[0].page;
}

std::optional<std::string> HelpUrl(std::string_view base, std::string_view page) {
    if (!IsWebAddress(base)) return std::nullopt;
    // IsWebAddress has refused control characters; a base takes no blank, fragment or backslash.
    if (base.find_first_of(" #\\") != std::string_view::npos) return std::nullopt;
    // The address check guarantees a scheme with at least one character after it, so find succeeds
    // and hostStart is a valid index; a slash there means an empty host.
    const size_t hostStart = base.find("://") + 3;
    if (base[hostStart] == '/') return std::nullopt;
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    std::string url(base);
    if (url.back() != '/') url += '/';
    url += page;
    return url;
}

// The left and top edges are corrected last, so they win when r is too large. On a screen of
// 0..1000, 900..1200 moves by -200 to 700..1000; 100..1300 first moves to -200..1000, then back to
// 0..1200.
ScreenRect KeepRectOnScreen(ScreenRect r, const ScreenRect& screen) {
    auto shift = [](int32_t& a, int32_t& b, int64_t by) {
        a = static_cast<int32_t>(a + by);
        b = static_cast<int32_t>(b + by);
    };
    if (r.right > screen.right) shift(r.left, r.right, static_cast<int64_t>(screen.right) - r.right);
    if (r.left < screen.left) shift(r.left, r.right, static_cast<int64_t>(screen.left) - r.left);
    if (r.bottom > screen.bottom) shift(r.top, r.bottom, static_cast<int64_t>(screen.bottom) - r.bottom);
    if (r.top < screen.top) shift(r.top, r.bottom, static_cast<int64_t>(screen.top) - r.top);
    return r;
}

namespace {

// Bounds the stored edges, so that a width computed from two of them is at most 2,000,000 and
// cannot overflow.
constexpr int32_t kMaxCoordinate = 1000000;

std::string Section(std::string_view name) { return "Windows\\" + std::string(name); }

// Sets outOfRange but never clears it, so one flag collects the verdict over several reads; the
// bad value itself is still returned.
int32_t ReadCoordinate(const IProfile& profile, const std::string& section, const char* entry,
                       int32_t fallback, bool& outOfRange) {
    const int32_t value = profile.GetInt(section, entry, fallback);
    if (value < -kMaxCoordinate || value > kMaxCoordinate) outOfRange = true;
    return value;
}

int32_t ShowCommand(int32_t stored, bool canMaximize) {
    return stored == kShowMaximized && canMaximize ? kShowMaximized : kShowNormal;
}

}  // namespace

void SaveWindowPosition(IProfile& profile, std::string_view name, const WindowPlacement& placement) {
    const std::string section = Section(name);
    profile.WriteInt(section, "showCmd", placement.showCmd);
    profile.WriteInt(section, "Left", placement.normal.left);
    profile.WriteInt(section, "Top", placement.normal.top);
}

void SaveWindowPlacement(IProfile& profile, std::string_view name, const WindowPlacement& placement) {
    SaveWindowPosition(profile, name, placement);
    const std::string section = Section(name);
    profile.WriteInt(section, "Right", placement.normal.right);
    profile.WriteInt(section, "Bottom", placement.normal.bottom);
}

WindowPlacement RestoreWindowPlacement(const IProfile& profile, std::string_view name,
                                       const ScreenRect& current, bool canMaximize,
                                       const ScreenRect& screen) {
    const std::string section = Section(name);
    bool outOfRange = false;
    ScreenRect r;
    r.left = ReadCoordinate(profile, section, "Left", current.left, outOfRange);
    r.top = ReadCoordinate(profile, section, "Top", current.top, outOfRange);
    r.right = ReadCoordinate(profile, section, "Right", current.right, outOfRange);
    r.bottom = ReadCoordinate(profile, section, "Bottom", current.bottom, outOfRange);
    // One bad edge discards all four, so stored and current edges are not mixed. A stored left of
    // 500 with a right of 400 taken from current is such an empty rectangle.
    if (outOfRange || r.right <= r.left || r.bottom <= r.top) r = current;
    WindowPlacement placement;
    placement.showCmd = ShowCommand(profile.GetInt(section, "showCmd", kShowMaximized), canMaximize);
    placement.normal = KeepRectOnScreen(r, screen);
    return placement;
}

WindowPlacement RestoreWindowPosition(const IProfile& profile, std::string_view name,
                                      const ScreenRect& current, bool canMaximize,
                                      const ScreenRect& screen) {
    const std::string section = Section(name);
    bool outOfRange = false;
    int32_t left = ReadCoordinate(profile, section, "Left", current.left, outOfRange);
    int32_t top = ReadCoordinate(profile, section, "Top", current.top, outOfRange);
    if (outOfRange) {
        left = current.left;
        top = current.top;
    }
    WindowPlacement placement;
    placement.showCmd = ShowCommand(profile.GetInt(section, "showCmd", 5), canMaximize);
    placement.normal = KeepRectOnScreen({left, top, left + current.Width(), top + current.Height()}, screen);
    return placement;
}

// For separator, A, separator, separator, B, separator (0 to 5), the first pass skips 3, the end
// steps drop 5 and then 0, and the result is 5, 3, 0.
std::vector<size_t> SeparatorsToTrim(const std::vector<bool>& isSeparator) {
    std::vector<size_t> kept;  // indexes of the items that stay, in order
    for (size_t i = 0; i < isSeparator.size(); ++i) {
        if (isSeparator[i] && !kept.empty() && isSeparator[kept.back()]) continue;
        kept.push_back(i);
    }
    // A menu of separators only has one left here and loses it now, so every item ends up removed.
    if (!kept.empty() && isSeparator[kept.back()]) kept.pop_back();
    if (kept.size() > 1 && isSeparator[kept.front()]) kept.erase(kept.begin());
    std::vector<size_t> removed;
    size_t k = kept.size();
    // Walks down through all items and the kept list together, which yields the removed indexes
    // already in descending order.
    for (size_t i = isSeparator.size(); i-- > 0;) {
        if (k > 0 && kept[k - 1] == i) {
            --k;
        } else {
            removed.push_back(i);
        }
    }
    return removed;
}

// "a\n\nb\n" gives "a", "", "b" and ""; an empty text gives one empty item, so the result is never
// an empty list.
std::vector<std::string> SplitComboText(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

bool LightenPixels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                   int32_t width, int32_t height, int32_t bytesPerPixel, int32_t amount) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return false;
    if (width < 0 || height < 0) return false;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    if (srcStride < rowBytes || dstStride < rowBytes) return false;
    // A change of 255 already takes any byte to either end of its range, and the limit keeps the
    // sum below from overflowing. A negative amount darkens.
    const int32_t add = std::clamp(amount, -255, 255);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
        // The whole row is copied first and then changed in place, which carries a fourth byte
        // over and leaves the row padding of dst alone. The two buffers must not overlap, as
        // memcpy requires.
        std::memcpy(d, s, rowBytes);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = d + static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(p[c] + add, 0, 255));
        }
    }
    return true;
}
