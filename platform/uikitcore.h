#pragma once
// The toolkit-free arithmetic behind the small user-interface services: the progress dialog's
// percentage, the online help's topic table and addresses, window placements kept on screen,
// menu separator trimming, combo texts and brightened pixels. The Qt side (platform/ui/, app/ui/)
// applies the results to widgets.
//
// Thread safety: every function here may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IProfile;

// ---- progress ---------------------------------------------------------------------------------

// The percentage shown for pos in lower..upper: (pos - lower) * 100 / (upper - lower) in integers,
// exactly 100 kept, any other result taken modulo 100 (so 150 in 0..100 shows 50). An empty or
// reversed range, and a position before the range, show 0.
int ProgressPercent(int32_t lower, int32_t upper, int32_t pos);
// "37%".
std::string ProgressPercentText(int32_t lower, int32_t upper, int32_t pos);

// ---- online help ------------------------------------------------------------------------------

// The help page of a dialog id; ids outside the table give "design/introduction.htm".
const char* OnlineHelpTopic(int32_t dialogId);
// The help site used when none is configured.
inline constexpr std::string_view kDefaultHelpBase = "https://help.plindoria.org/";
// base joined with page by one '/', when base is an absolute http or https address (scheme in any
// letter case, a host, no blanks or control characters, no fragment); else nothing.
std::optional<std::string> HelpUrl(std::string_view base, std::string_view page);

// ---- window placement -------------------------------------------------------------------------

struct ScreenRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// Moves r (never resizing it) into screen: a right edge beyond the screen moves it left, then a
// left edge before the screen moves it right; likewise bottom, then top. A rectangle larger than
// the screen keeps its left and top edges on it.
ScreenRect KeepRectOnScreen(ScreenRect r, const ScreenRect& screen);

inline constexpr int32_t kShowNormal = 1;
inline constexpr int32_t kShowMaximized = 3;

struct WindowPlacement {
    int32_t showCmd = kShowNormal;  // kShowNormal or kShowMaximized
    ScreenRect normal;              // the restored rectangle
};

// Writes "showCmd", "Left", "Top", "Right" and "Bottom" under "Windows\<name>".
void SaveWindowPlacement(IProfile& profile, std::string_view name, const WindowPlacement& placement);
// Writes "showCmd", "Left" and "Top" only.
void SaveWindowPosition(IProfile& profile, std::string_view name, const WindowPlacement& placement);
// The placement to apply: "showCmd" (default 3) and the four edges (defaults: current's; values
// beyond +-1,000,000 or an empty rectangle fall back on current), kept on screen; maximised when
// "showCmd" is 3 and the window can be maximised, else normal.
WindowPlacement RestoreWindowPlacement(const IProfile& profile, std::string_view name,
                                       const ScreenRect& current, bool canMaximize,
                                       const ScreenRect& screen);
// The same for a window whose size is its own: "showCmd" (default 5, so normal), "Left" and "Top"
// move current without resizing it, kept on screen.
WindowPlacement RestoreWindowPosition(const IProfile& profile, std::string_view name,
                                      const ScreenRect& current, bool canMaximize,
                                      const ScreenRect& screen);

// ---- menus and combo boxes --------------------------------------------------------------------

// Which items of a menu to delete, by index in descending order (so deleting them one by one
// keeps the others' indexes): every separator directly after another, then a trailing separator,
// then a leading one when more than one item remains.
std::vector<size_t> SeparatorsToTrim(const std::vector<bool>& isSeparator);

// The parts of text between line feeds, in order; an empty part (also after a final line feed)
// is an empty item.
std::vector<std::string> SplitComboText(std::string_view text);

// ---- pixels -----------------------------------------------------------------------------------

// Copies width x height pixels of bytesPerPixel (3 or 4; colour bytes first) from src to dst,
// each row starting at its own stride (rows may be padded), and raises the three colour bytes of
// every pixel by amount, clamped to 0..255; a fourth byte is copied unchanged. False (nothing
// written) for another pixel size or strides too small for a row.
bool LightenPixels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                   int32_t width, int32_t height, int32_t bytesPerPixel, int32_t amount);
