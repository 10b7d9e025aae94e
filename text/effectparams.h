#pragma once
// The text-effect settings the effect pop-up and its pages edit: one record holding a value (and
// a reverse option) per effect kind with the defaults the pop-up starts from, the range each
// value may take, loading the record from a text's effect holder, and applying the record's
// effect to a text or taking a text's effect off. GUI-free; the pop-up and its pages
// (panels/ui/texteffectsdlg.h) drive these.
//
// Thread safety: free functions over the caller's objects; one thread at a time per text.

#include <cstdint>
#include <optional>

class kepText;
class kepTextTrans;
class kepCharacterKey;

struct TextEffectParams {
    // The dialog id of the page shown (kTextEffectArc ... kTextEffectRadiation), 0 when none.
    int32_t kind = 0;
    int32_t arcValue = 20;
    uint8_t arcReverse = 0;
    int32_t trapeziaValue = 20;
    uint8_t trapeziaReverse = 0;
    int32_t trapeziaMode = 0;  // 0 isosceles, 1 top square, 2 bottom square
    int32_t rotationValue = 30;
    int32_t symmetryValue = 15;
    uint8_t symmetryReverse = 0;
    int32_t waveValue = 20;
    uint8_t waveReverse = 0;
    int32_t radiationValue = 20;
    uint8_t radiationReverse = 0;

    bool operator==(const TextEffectParams&) const = default;

    // The value and the reverse field of a kind; null for a kind without one (rotation has no
    // reverse; kinds that are no effect have neither).
    int32_t* Value(int32_t effectKind);
    const int32_t* Value(int32_t effectKind) const;
    uint8_t* Reverse(int32_t effectKind);
    const uint8_t* Reverse(int32_t effectKind) const;
};

struct TextEffectRange {
    int32_t minimum;
    int32_t maximum;
};
// The range of a kind's value (symmetry 0..90, rotation 1..360, the others 1..100); none for a
// kind that is no effect.
std::optional<TextEffectRange> TextEffectValueRange(int32_t kind);

// Loads the record from the holder: the kind becomes the holder's, and that kind's value,
// reverse flag and (trapezium) mode come from the effect. Values outside the kind's range are
// brought to its nearer end, so that the pages can show them; the effect itself is not touched.
// A holder without an effect sets the kind and leaves the values.
void LoadTextEffectParams(TextEffectParams& params, const kepTextTrans& holder);

// Puts the record's effect on the text: a text without a holder gets one, a holder keeps its
// effect when it is of the record's kind (only its values change) and gets a new one otherwise;
// the per-glyph matrices are cleared and the bounds emptied, the holder's kind becomes the
// record's, and the text bends its glyphs again. False (nothing changed) when the record's kind
// is no effect.
bool ApplyTextEffectParams(kepText& text, const TextEffectParams& params);

// Takes the text's effect off: the text keeps the place of the bent text (its bounds become the
// effect rectangle and its layout rectangle those bounds, grown to the text's height when it is
// too low for it) and draws its glyphs straight again. False when the text had no effect.
bool RemoveTextEffect(kepText& text);

// Moves the key's transform origin to the centre of its bounds (halves truncated).
void RecentreTextKey(kepCharacterKey& key);
