#pragma once
// Canvas input as messages: the numbers the event maps of the canvas handlers are keyed by, the
// key flags, the packing of a point into a message parameter, and the process registry of named
// messages (the capability query and the drag rectangle).
// Thread safety: the constants and packing helpers are pure; RegisterCanvasMessage may run on
// several threads at once (the registry is locked).

#include <cstdint>
#include <string_view>

#include "model/wintypes.h"

struct CanvasMsg {
    uint32_t code = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

inline constexpr uint32_t CM_ACTIVATE = 0x0006;
inline constexpr uint32_t CM_SETFOCUS = 0x0007;
inline constexpr uint32_t CM_KILLFOCUS = 0x0008;
inline constexpr uint32_t CM_PAINT = 0x000F;
inline constexpr uint32_t CM_QUIT = 0x0012;
inline constexpr uint32_t CM_SETCURSOR = 0x0020;
inline constexpr uint32_t CM_CONTEXTMENU = 0x007B;
inline constexpr uint32_t CM_NCLBUTTONDOWN = 0x00A1;
inline constexpr uint32_t CM_NCRBUTTONDOWN = 0x00A4;
inline constexpr uint32_t CM_KEYDOWN = 0x0100;
inline constexpr uint32_t CM_KEYUP = 0x0101;
inline constexpr uint32_t CM_CHAR = 0x0102;
inline constexpr uint32_t CM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t CM_IME_COMPOSITION = 0x010F;
inline constexpr uint32_t CM_COMMAND = 0x0111;
inline constexpr uint32_t CM_HSCROLL = 0x0114;
inline constexpr uint32_t CM_VSCROLL = 0x0115;
inline constexpr uint32_t CM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t CM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t CM_LBUTTONUP = 0x0202;
inline constexpr uint32_t CM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t CM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t CM_RBUTTONUP = 0x0205;
inline constexpr uint32_t CM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t CM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t CM_CAPTURECHANGED = 0x0215;
inline constexpr uint32_t CM_IME_NOTIFY = 0x0282;
inline constexpr uint32_t CM_IME_CHAR = 0x0286;
// The four drag events of the drag loop.
inline constexpr uint32_t CM_DRAGBEGIN = 0x0401;
inline constexpr uint32_t CM_DRAGMOVE = 0x0402;
inline constexpr uint32_t CM_DRAGEND = 0x0403;
inline constexpr uint32_t CM_DRAGCANCEL = 0x0404;
// Posted to the canvas to refresh after a live preview; a burst gives one refresh.
inline constexpr uint32_t CM_DEFERREDUPDATE = 0x087E;
// The event code of a map entry that names a registered message.
inline constexpr uint32_t CM_REGISTERED = 0xC000;

// Key flags of mouse messages and drag events.
inline constexpr uintptr_t MK_LBUTTON = 0x0001;
inline constexpr uintptr_t MK_RBUTTON = 0x0002;
inline constexpr uintptr_t MK_SHIFT = 0x0004;
inline constexpr uintptr_t MK_CONTROL = 0x0008;

// The hit code of the client area in a set-cursor message.
inline constexpr uint32_t HT_CLIENT = 1;

// A point travels as two int32 in the 64-bit lParam: x in the low half, y in the high half.
static_assert(sizeof(intptr_t) == 8, "the canvas messages need a 64-bit parameter");
constexpr intptr_t MakePointParam(int32_t x, int32_t y)
{
    return static_cast<intptr_t>((static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) |
                                 static_cast<uint64_t>(static_cast<uint32_t>(x)));
}
constexpr int32_t ParamLowSigned(intptr_t l) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(l))); }
constexpr int32_t ParamHighSigned(intptr_t l) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(l) >> 32)); }
constexpr uint32_t ParamLow(intptr_t l) { return static_cast<uint32_t>(static_cast<uint64_t>(l)); }
constexpr uint32_t ParamHigh(intptr_t l) { return static_cast<uint32_t>(static_cast<uint64_t>(l) >> 32); }
constexpr POINT PointFromParam(intptr_t l) { return POINT{ParamLowSigned(l), ParamHighSigned(l)}; }
constexpr intptr_t PointParam(const POINT& p) { return MakePointParam(p.x, p.y); }

// The id of a named message: the same name always gives the same id, distinct names distinct
// ids, from 0xC000 up.
uint32_t RegisterCanvasMessage(std::string_view name);

// The two registered messages of the tools (registered at the first call).
uint32_t CapabilityQueryMessage();
uint32_t DragRectMessage();
