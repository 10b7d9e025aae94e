/*
 * Moves effect settings between a TextEffectParams record and a text's effect holder. Loading
 * copies the live effect's numbers into the record's fields for that kind; applying finds or makes
 * the holder, fits it with an effect of the wanted kind, writes the numbers and rebuilds the clip.
 * Value and Reverse pick the fields of a kind, and their null results tell the other functions
 * which kinds are effects and which have a reverse option.
 */
#include "text/effectparams.h"

#include <algorithm>

#include "text/effects.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

int32_t* TextEffectParams::Value(int32_t effectKind)
{
    // Both overloads share one switch; casting const away is sound because this object is not
    // const here.
    return const_cast<int32_t*>(static_cast<const TextEffectParams*>(this)->Value(effectKind));
}

const int32_t* TextEffectParams::Value(int32_t effectKind) const
{
    switch (effectKind) {
    case kTextEffectArc: return &arcValue;
    case kTextEffectTrapezia: return &trapeziaValue;
    case kTextEffectRotation: return &rotationValue;
    case kTextEffectSymmetry: return &symmetryValue;
    case kTextEffectWave: return &waveValue;
    case kTextEffectRadiation: return &radiationValue;
    default: return nullptr;
    }
}

uint8_t* TextEffectParams::Reverse(int32_t effectKind)
{
    return const_cast<uint8_t*>(static_cast<const TextEffectParams*>(this)->Reverse(effectKind));
}

const uint8_t* TextEffectParams::Reverse(int32_t effectKind) const
{
    switch (effectKind) {
    case kTextEffectArc: return &arcReverse;
    case kTextEffectTrapezia: return &trapeziaReverse;
    case kTextEffectSymmetry: return &symmetryReverse;
    case kTextEffectWave: return &waveReverse;
    case kTextEffectRadiation: return &radiationReverse;
    default: return nullptr;
    }
}

std::optional<TextEffectRange> TextEffectValueRange(int32_t kind)
{
    switch (kind) {
    case kTextEffectArc:
    case kTextEffectTrapezia:
    case kTextEffectWave:
    case kTextEffectRadiation: return TextEffectRange{1, 100};
    case kTextEffectRotation: return TextEffectRange{1, 360};
    case kTextEffectSymmetry: return TextEffectRange{0, 90};
    default: return std::nullopt;
    }
}

void LoadTextEffectParams(TextEffectParams& params, const kepTextTrans& holder)
{
    params.kind = holder.kind;
    const kepTextEff* effect = holder.effect.get();
    if (effect == nullptr) return;
    const int32_t kind = effect->Kind();
    params.kind = kind;
    if (int32_t* value = params.Value(kind)) {
        // The range is dereferenced unchecked, which holds while TextEffectValueRange knows the
        // same six kinds as Value. A new kind must go into both.
        const TextEffectRange range = *TextEffectValueRange(kind);
        *value = std::clamp(effect->parameter, range.minimum, range.maximum);
    }
    if (uint8_t* reverse = params.Reverse(kind)) *reverse = effect->reverse ? 1 : 0;
    if (kind == kTextEffectTrapezia)
        params.trapeziaMode = std::clamp(static_cast<const kepTextEffTrapezia*>(effect)->verticalMode, 0, 2);
}

bool ApplyTextEffectParams(kepText& text, const TextEffectParams& params)
{
    const int32_t kind = params.kind;
    const int32_t* value = params.Value(kind);
    if (value == nullptr) return false;
    if (!text.textTrans) {
        const kepTextTrans empty;
        text.SetTextTrans(&empty);
        if (!text.textTrans) return false;  // no effect code installed
    } else {
        text.textTrans->ClearMatrices();
        text.textTrans->bounds = RECT{};
    }
    kepTextTrans& holder = *text.textTrans;
    // An effect of the same kind is reused. Otherwise a new one is made, and it cannot be null
    // because Value accepted the kind above and CreateTextEffect builds the same six.
    if (!holder.effect || holder.effect->Kind() != kind) holder.SetEffect(CreateTextEffect(kind));
    kepTextEff& effect = *holder.effect;
    effect.parameter = *value;
    if (const uint8_t* reverse = params.Reverse(kind)) effect.reverse = *reverse != 0;
    if (kind == kTextEffectTrapezia) static_cast<kepTextEffTrapezia&>(effect).verticalMode = params.trapeziaMode;
    holder.kind = kind;
    // Raised before the rebuild, since the holder's old matrices are gone and the layout has to be
    // computed again.
    text.effectDirty = 1;
    text.RebuildEffectClip();
    return true;
}

bool RemoveTextEffect(kepText& text)
{
    if (!text.textTrans) return false;
    // The holder is taken off the text first, so that the region fit and the rebuild below already
    // see a text without an effect.
    kepTextTransPtr holder = std::move(text.textTrans);
    text.bounds = text.effectRect;
    text.layoutRect = text.bounds;
    text.GetEditor().FitRegionToText();
    text.RebuildEffectClip();
    holder.reset();
    return true;
}

void RecentreTextKey(kepCharacterKey& key)
{
    RECT r{};
    key.GetBounds(r, kepTransformSpec{BoundsMode::ExactWithStrokes, kepMatrix()});
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // Added in 64 bits because two large edges could overflow 32. Edges -5 and 2 give -3 / 2 = -1.
    key.centreX = static_cast<int32_t>((int64_t{r.left} + r.right) / 2);
    key.centreY = static_cast<int32_t>((int64_t{r.top} + r.bottom) / 2);
}
