/*
 * Maps a look id to one of four constant colour sets, with blue for any id it does not know.
 */
#include "app/base/looks.h"

namespace {

// The lowest byte is red: 0xFBE9DE means red DE, green E9, blue FB.
constexpr PaneColors kBlue = {0xFBE9DE, 0xFBE9DE, 0xFBE9DE, 0xBC7D4A, 0xFFFFFF, 0xE8CDBC};
constexpr PaneColors kBlack = {0xDEDBD7, 0xDEDBD7, 0xDEDBD7, 0x535353, 0xFFFFFF, 0xCCC7C1};
constexpr PaneColors kSilver = {0xEAE7E3, 0xEAE7E3, 0xEAE7E3, 0x535353, 0xFFFFFF, 0xCCC7C1};
constexpr PaneColors kAqua = {0xECE2DD, 0xECE2DD, 0xECE2DD, 0x535353, 0xFFFFFF, 0xDBCCC5};

}  // namespace

int NormalizeLook(int id) {
    return id == ID_VIEW_APPLOOK_BLACK || id == ID_VIEW_APPLOOK_SILVER || id == ID_VIEW_APPLOOK_AQUA
               ? id
               : ID_VIEW_APPLOOK_BLUE;
}

// The reference leads to a constant that lasts for the whole run, so callers may keep it.
const PaneColors& LookPaneColors(int id) {
    switch (NormalizeLook(id)) {
        case ID_VIEW_APPLOOK_BLACK: return kBlack;
        case ID_VIEW_APPLOOK_SILVER: return kSilver;
        case ID_VIEW_APPLOOK_AQUA: return kAqua;
        default: return kBlue;
    }
}
