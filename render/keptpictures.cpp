// The kept pictures of filtered placements and the stamp that finds them.

#include "render/keptpictures.h"

#include <algorithm>
#include <cstring>

#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/gradient.h"
#include "model/image.h"
#include "model/obj.h"
#include "render/objects.h"
#include "timeline/charkey.h"
#include "timeline/walkmeter.h"

// Reduces what a placement shows to a two-part hash and keeps finished pictures under it, within a
// byte budget. Content sends a StampSink through the character walk; the sink feeds shapes,
// objects and filters to Mix, and all of it ends in Bytes, which carries the running state from
// call to call. The order of the mixing is therefore part of the key. The store pairs a list in
// order of use with a map of iterators into it, and both must change together with the byte total.
void KeptPictureStamp::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t a = a_, b = b_;
    for (size_t i = 0; i < size; ++i) {
        a = (a ^ p[i]) * 0x100000001B3ull;
        b = (b ^ (uint64_t(p[i]) + 0x9Eull)) * 0xFF51AFD7ED558CCDull;
        // A multiplication carries differences only towards higher bits; this brings them back
        // down for the next byte.
        b ^= b >> 29;
    }
    a_ = a, b_ = b;
}

// Records go in field by field, since the raw bytes of an object holding vectors would stamp their
// addresses and not their contents. After a false return the stamp is only partly mixed and its
// key must not be used.
bool KeptPictureStamp::Filters(const SwfFilterList& filters) {
    Mix(filters.size());
    for (const auto& f : filters) {
        if (!f) {
            // An empty slot still leaves a mark, so its place in the list counts.
            Mix(uint8_t{0xFF});
            continue;
        }
        Mix(f->type);
        if (const auto* s = dynamic_cast<const CSWFFilterShadow*>(f.get())) {
            Mix(s->color), Mix(s->blurX), Mix(s->blurY), Mix(s->angle), Mix(s->distance), Mix(s->strength), Mix(s->flags);
        } else if (const auto* bl = dynamic_cast<const CSWFFilterBlur*>(f.get())) {
            Mix(bl->blurX), Mix(bl->blurY), Mix(bl->flags);
        } else if (const auto* g = dynamic_cast<const CSWFFilterGlow*>(f.get())) {
            Mix(g->color), Mix(g->blurX), Mix(g->blurY), Mix(g->strength), Mix(g->flags);
        } else if (const auto* v = dynamic_cast<const CSWFFilterBevel*>(f.get())) {
            Mix(v->highlightColor), Mix(v->shadowColor), Mix(v->blurX), Mix(v->blurY), Mix(v->angle), Mix(v->distance);
            Mix(v->strength), Mix(v->flags);
        } else if (const auto* gg = dynamic_cast<const CSWFFilterGradientGlow*>(f.get())) {
            // The gradient bevel is one of these too; its type tells them apart.
            Mix(gg->colors.size()), Bytes(gg->colors.data(), gg->colors.size() * sizeof(uint32_t));
            Mix(gg->ratios.size()), Bytes(gg->ratios.data(), gg->ratios.size());
            Mix(gg->blurX), Mix(gg->blurY), Mix(gg->angle), Mix(gg->distance), Mix(gg->strength), Mix(gg->flags);
        } else if (const auto* c = dynamic_cast<const CSWFConvolutionFilter*>(f.get())) {
            Mix(c->width), Mix(c->height), Mix(c->matrix.size()), Bytes(c->matrix.data(), c->matrix.size() * sizeof(float));
            Mix(c->divisor), Mix(c->bias), Mix(c->defaultColor), Mix(c->flags);
        } else if (const auto* m = dynamic_cast<const CSWFFilterAdjustColor*>(f.get())) {
            Bytes(m->matrix, sizeof m->matrix);
        } else if (const auto* r = dynamic_cast<const CSWFFilterReflection*>(f.get())) {
            Mix(r->height), Mix(r->opacity), Mix(r->distance);
        } else {
            return false;
        }
    }
    return true;
}

namespace {

// The translation is mixed in full, so a placement moved by whole pixels matches again only if the
// caller has taken those pixels out of the matrix.
void MixMatrix(KeptPictureStamp& s, const kepMatrix& m) {
    s.Mix(m.ScaleX), s.Mix(m.ScaleY), s.Mix(m.RotateSkew0), s.Mix(m.RotateSkew1), s.Mix(m.TranslateX),
        s.Mix(m.TranslateY);
}

void MixCxform(KeptPictureStamp& s, const kepCxform& c) {
    s.Mix(c.RedMult), s.Mix(c.GreenMult), s.Mix(c.BlueMult), s.Mix(c.AlphaMult);
    s.Mix(c.RedAdd), s.Mix(c.GreenAdd), s.Mix(c.BlueAdd), s.Mix(c.AlphaAdd);
}

void MixColour(KeptPictureStamp& s, const kepColor& c) { s.Mix(c.red), s.Mix(c.green), s.Mix(c.blue), s.Mix(c.alpha); }

// Identifies the image by its object, id and data buffer without reading the pixels, so the cost
// does not grow with its size.
void MixImage(KeptPictureStamp& s, const kepImage* image) {
    s.Mix(reinterpret_cast<uintptr_t>(image));
    if (image == nullptr) return;
    s.Mix(image->GetUniqueId());
    s.Mix(reinterpret_cast<uintptr_t>(image->GetImageData().data()));
    s.Mix(image->GetImageData().size());
    // The same number of bytes can be 20 by 10 or 10 by 20 pixels, so the width is needed beside
    // the size.
    s.Mix(image->GetWidth());
}

void MixFill(KeptPictureStamp& s, const kepFillStyle* f) {
    if (f == nullptr) {
        s.Mix(uint32_t{0xFFFFFFFF});
        return;
    }
    s.Mix(f->type);
    MixColour(s, f->color);
    // The gradient is stamped by its values and not its address, so one edited in place gives a
    // new key.
    if (f->gradient) {
        const kepGradient& g = *f->gradient;
        s.Mix(g.GetCount());
        for (size_t i = 0; i < g.GetCount(); ++i) {
            s.Mix(g.GetRecord(i)->ratio);
            MixColour(s, g.GetRecord(i)->color);
        }
        MixMatrix(s, g.matrix);
        s.Mix(g.spreadMode), s.Mix(g.linearRGB), s.Mix(g.focalPoint);
    }
    MixMatrix(s, f->gradientMatrix);
    MixImage(s, f->image);
    MixMatrix(s, f->bitmapMatrix);
}

void MixShape(KeptPictureStamp& s, const kepShape& shape) {
    s.Mix(shape.FillStyles().size());
    for (const auto& f : shape.FillStyles()) MixFill(s, f.get());
    s.Mix(shape.LineStyles().size());
    for (const auto& l : shape.LineStyles()) {
        s.Mix(l->width);
        MixColour(s, l->color);
        s.Mix(l->cap), s.Mix(l->join), s.Mix(l->miterLimit), s.Mix(l->pixelHinting), s.Mix(l->scaleMode);
        MixFill(s, l->fill.get());
    }
    MixMatrix(s, shape.transform);
    kepShape::RecordEnumerator records = shape.EnumRecords();
    int64_t count = 0;
    while (const kepShapeRecord* r = records.Next()) {
        s.Mix(r->kind), s.Mix(r->flags), s.Mix(r->fill0), s.Mix(r->fill1), s.Mix(r->line);
        s.Mix(r->x), s.Mix(r->y), s.Mix(r->dx), s.Mix(r->dy), s.Mix(r->ax), s.Mix(r->ay);
        ++count;
    }
    // The number of records is known only after the loop, so it closes the list instead of opening
    // it.
    s.Mix(count);
}

// Mixes what the walk hands on, in order; nested clips are walked in turn.
class StampSink final : public CharacterSink {
public:
    StampSink(KeptPictureStamp& stamp, kepWalkMeter& meter) : stamp_(stamp), meter_(meter) {}
    // Once whole_ is false it stays so: one unknown filter at any depth rules out the entire
    // stamp, though the walk goes on.
    bool Whole() const { return whole_ && !meter_.LeftOut(); }

    void Shape(const kepShape& shape, const kepCxform& c, const kepMatrix& m, bool withParts) override {
        // The leading 1 or 2 tells a shape from an object, so the values of one cannot be read as
        // the other's.
        stamp_.Mix(uint8_t{1});
        MixCxform(stamp_, c);
        MixMatrix(stamp_, m);
        MixShape(stamp_, shape);
        stamp_.Mix(withParts);
        if (!withParts) return;
        stamp_.Mix(shape.Attached().size());
        for (const auto& part : shape.Attached()) {
            stamp_.Mix(part != nullptr);
            if (part) MixShape(stamp_, *part);
        }
    }
    void Object(kepObj* object, uint16_t frame, const kepMatrix& m, const kepCxform& c,
                const SwfFilterList& filters) override {
        stamp_.Mix(uint8_t{2});
        // An address can be used again after an object is freed, so the type and unique id are
        // mixed beside it.
        stamp_.Mix(reinterpret_cast<uintptr_t>(object));
        stamp_.Mix(object->GetType());
        stamp_.Mix(object->GetUniqueId());
        stamp_.Mix(frame);
        MixCxform(stamp_, c);
        MixMatrix(stamp_, m);
        if (!stamp_.Filters(filters)) whole_ = false;
        if (object->GetType() == kepObjImage) {
            MixImage(stamp_, dynamic_cast<kepImage*>(object));
            return;
        }
        kepCharacterList inner;
        if (CollectClipObjectCharacters(object, frame, inner)) {
            stamp_.Mix(inner.size());
            // Passing this same sink on makes the walk recursive, with deeper clips adding to the
            // same stamp. The size before and the marker after bracket the children.
            WalkCharacterList(inner, m, c, *this);
            stamp_.Mix(uint8_t{3});  // the end of the clip
        }
    }

private:
    KeptPictureStamp& stamp_;
    kepWalkMeter& meter_;
    bool whole_ = true;
};

}  // namespace

bool KeptPictureStamp::Content(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform,
                               kepWalkMeter& meter) {
    const kepWalkScope scope(meter);
    StampSink sink(*this, meter);
    // The meter belongs to the caller and may already hold incomplete walks, so the count is
    // compared with its value before this walk and not with 0.
    const uint64_t incomplete = meter.Incomplete();
    WalkCharacterList(list, matrix, cxform, sink);
    return sink.Whole() && meter.Incomplete() == incomplete;
}

int64_t KeptPictures::BudgetForView(int32_t width, int32_t height) {
    // Widening to 64 bits comes before the multiplications. A 1920 x 1080 view needs 8294400
    // bytes, and eight of them stay under the 64 MiB minimum; 3840 x 2160 gives 265420800.
    const int64_t view = int64_t{std::max(width, 0)} * std::max(height, 0) * 4;
    return std::max(kMinBudget, 8 * view);
}

const KeptPictures::Picture* KeptPictures::Find(const KeptPictureKey& key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // Splicing moves the node without copying the picture and leaves the iterators in entries_
    // valid. The returned pointer lasts until the entry is replaced, dropped or cleared.
    order_.splice(order_.begin(), order_, it->second);
    ++reused_;
    return &it->second->picture;
}

const KeptPictures::Picture* KeptPictures::Keep(const KeptPictureKey& key, Picture picture) {
    // The size is taken now because the picture is moved from further down.
    const int64_t bytes = int64_t(picture.Bytes());
    // A refusal leaves any picture already kept under this key in place.
    if (!Fits(bytes)) return nullptr;
    if (const auto it = entries_.find(key); it != entries_.end()) {
        // The replaced picture leaves the total first, so its bytes do not push out others.
        bytes_ -= int64_t(it->second->picture.Bytes());
        order_.erase(it->second);
        entries_.erase(it);
    }
    // Room is made before the insertion, so the new picture cannot be dropped itself. With a
    // budget of 100 and 40 new bytes, old pictures go until at most 60 remain.
    DropPast(budget_ - bytes);
    order_.push_front(Entry{key, std::move(picture)});
    // The list entry must exist first, since the map stores its iterator.
    entries_.emplace(key, order_.begin());
    bytes_ += bytes;
    ++made_;
    return &order_.front().picture;
}

// Only the total is enforced here: after a cut from 100 to 60, a lone picture of 50 bytes stays,
// although Fits would now refuse it.
void KeptPictures::SetBudget(int64_t bytes) {
    budget_ = std::max<int64_t>(bytes, 0);
    DropPast(budget_);
}

// Pointers handed out by Find and Keep end here; the made and reused counts carry on.
void KeptPictures::Clear() {
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

void KeptPictures::DropPast(int64_t budget) {
    while (!order_.empty() && bytes_ > budget) {
        bytes_ -= int64_t(order_.back().picture.Bytes());
        // The map entry goes first, because its key is read from the list node that pop_back
        // destroys.
        entries_.erase(order_.back().key);
        order_.pop_back();
    }
}
