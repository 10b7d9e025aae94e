/*
 * Keeps a timeline's stack of layers and edits, copies, walks, saves and loads it. The stack owns
 * its layers and each points back to its clip, so whatever adds a layer also sets its owner.
 * NewLayerName advances the layer counter, while AddLayer and InsertLayer only stamp its present
 * value on the layer, so number and name agree only when the name is drawn first. Write and Read
 * must keep the same field order, with Read branching on the file version.
 */
#include "timeline/movieclip.h"

#include <algorithm>
#include <cctype>

#include "model/binstream.h"
#include "model/layernames.h"
#include "platform/errors.h"
#include "timeline/walkmeter.h"

// Appends at the bottom of the stack; the first layer added also becomes the current one.
kepLayer* kepMovieClip::AddLayer(std::unique_ptr<kepLayer> layer) {
    layer->owner = this;
    layer->number = static_cast<uint32_t>(layerCounter);
    layers.push_back(std::move(layer));
    if (m_currentLayer == -1) m_currentLayer = 0;
    return layers.back().get();
}

kepLayer* kepMovieClip::InsertLayer(const kepLayer* position, std::unique_ptr<kepLayer> layer) {
    const int32_t i = GetLayerIndex(position);
    if (i < 0) return AddLayer(std::move(layer));
    layer->owner = this;
    layer->number = static_cast<uint32_t>(layerCounter);
    kepLayer* raw = layer.get();
    layers.insert(layers.begin() + i, std::move(layer));
    if (m_currentLayer == -1) m_currentLayer = 0;
    return raw;
}

// Puts the layer right below the masked layer with the smallest number greater than its own, or
// directly under the mask when none is greater, so that numbers run downwards. Under a mask with
// 7, 5 and 3, a layer numbered 4 picks 5 and the run becomes 7, 5, 4, 3. A null result means the
// stack took the layer.
std::unique_ptr<kepLayer> kepMovieClip::AddMaskLayer(std::unique_ptr<kepLayer> layer, uint16_t mask) {
    const std::string maskName = LayerTypeName(LayerTypeNameId::MaskLayer) + " " + std::to_string(mask);
    int32_t m = -1;
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i]->name == maskName) {
            m = static_cast<int32_t>(i);
            break;
        }
    if (m < 0) return layer;
    const int32_t own = ParseLayerNumber(*layer);
    size_t at = static_cast<size_t>(m) + 1;
    int32_t best = -1;
    size_t bestIndex = 0;
    // The run ends at the first layer that is not masked; masked layers beyond it play no part.
    for (size_t i = static_cast<size_t>(m) + 1; i < layers.size() && layers[i]->masked; ++i) {
        const int32_t n = ParseLayerNumber(*layers[i]);
        if (n > own && (best < 0 || n < best)) {
            best = n;
            bestIndex = i;
        }
    }
    if (best >= 0) at = bestIndex + 1;
    layer->owner = this;
    layers.insert(layers.begin() + static_cast<long>(at), std::move(layer));
    return nullptr;
}

void kepMovieClip::NewLayerName(std::string& out) {
    ++layerCounter;
    out = LayerTypeName(LayerTypeNameId::Layer) + " " + std::to_string(layerCounter);
}

// Reads the first run of digits in the name, so "Layer 12b3" gives 12. A name without digits gives
// -1, below any parsed number.
int32_t kepMovieClip::ParseLayerNumber(const kepLayer& layer) {
    const std::string& s = layer.name;
    size_t i = 0;
    while (i < s.size() && !std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == s.size()) return -1;
    int64_t v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        // v is at most 0x7FFFFFFF before this step, so the 64-bit sum cannot overflow before the
        // cap is tested.
        v = v * 10 + (s[i] - '0');
        if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return static_cast<int32_t>(v);
}

kepLayer* kepMovieClip::FindLayer(const char* name) const {
    for (const auto& l : layers)
        if (name && l->name == name) return l.get();
    return nullptr;
}

int32_t kepMovieClip::GetLayerIndex(const kepLayer* layer) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].get() == layer) return static_cast<int32_t>(i);
    return -1;
}

// An index outside the stack, such as -1, leaves no layer flagged as current.
void kepMovieClip::SetCurrentLayerIndex(int32_t index) {
    m_currentLayer = index;
    for (size_t i = 0; i < layers.size(); ++i) layers[i]->current = static_cast<int32_t>(i) == index;
}

// The longest layer decides. The cap at 65535 keeps the cast from wrapping, and an empty stack
// gives 0.
uint16_t kepMovieClip::GetFrameCount() const {
    int32_t n = 0;
    for (const auto& l : layers) n = std::max(n, l->GetFrameCount());
    return static_cast<uint16_t>(std::min(n, 0xFFFF));
}

// The search starts at index 1, leaving out the top layer, and passes over clips that carry a
// sound.
kepFrameClip* kepMovieClip::FindFrameClipStartingAt(uint16_t frame) const {
    for (size_t i = 1; i < layers.size(); ++i)
        for (const auto& c : layers[i]->clips)
            if (c->start == frame && !(c->sound && (c->sound->sound || c->sound->hasSound))) return c.get();
    return nullptr;
}

void kepMovieClip::CollectUsedObjects(std::vector<kepObj*>& used) const {
    for (const auto& l : layers) l->CollectUsedObjects(used);
}

void kepMovieClip::CollectCharacters(kepCharacterList& out, const kepFrameRange& range) {
    // The list may already hold characters, so only those added here are reported to the meter.
    const size_t before = out.size();
    // Going from the bottom layer up puts the characters of lower layers first in the list.
    for (size_t i = layers.size(); i-- > 0;)
        if (layers[i]->visible || range.includeHidden) layers[i]->CollectCharacters(out, range);
    // A walk that goes on into these characters may visit them as often as the clip is placed.
    if (kepWalkMeter* meter = CurrentWalkMeter()) meter->Meet(this, range.first, out.size() - before);
}

void kepMovieClip::GetBounds(RECT* out, uint16_t frame, const kepTransformSpec* spec) {
    kepCharacterList list;
    CollectCharacters(list, kepFrameRange{frame, 1, frame, true});
    list.GetBounds(out, spec);
}

void kepMovieClip::GetLayersBounds(RECT* out, uint16_t frame) {
    RECT total{};
    bool any = false;
    for (const auto& l : layers) {
        RECT r{};
        l->GetBounds(&r, frame);
        UniteBounds(total, r, any);
    }
    *out = total;
}

// Appends to the target's layers, so the target should start empty. The owner is copied as a plain
// pointer, and the copy starts with no current layer.
void kepMovieClip::CopyInto(kepMovieClip& target) {
    for (const auto& l : layers) {
        auto copy = l->Clone();
        copy->owner = &target;
        copy->number = l->number;
        target.layers.push_back(std::move(copy));
    }
    target.currentFrame = currentFrame;
    target.layerCounter = layerCounter;
    target.reserved = reserved;
    target.owner = owner;
    if (action) target.action = action->CloneAction();
    target.m_currentLayer = -1;
}

std::unique_ptr<kepMovieClip> kepMovieClip::Clone() {
    auto c = std::make_unique<kepMovieClip>();
    CopyInto(*c);
    return c;
}

void kepMovieClip::Write(oBinStream& out) {
    out.WriteU32(static_cast<uint32_t>(layers.size()));
    for (const auto& l : layers) l->Write(out);
    out.WriteInt(m_currentLayer);
    out.WriteInt(currentFrame);
    out.WriteInt(layerCounter);
    out.WriteU32(reserved);
    out.WriteBool(action != nullptr);
    if (action) action->Write(out);
    out.WriteU32(static_cast<uint32_t>(horizontalGuides.size()));
    for (int32_t g : horizontalGuides) out.WriteInt(g);
    out.WriteU32(static_cast<uint32_t>(verticalGuides.size()));
    for (int32_t g : verticalGuides) out.WriteInt(g);
}

void kepMovieClip::ReadGuides(iBinStream& in) {
    uint32_t n = in.ReadCount(4);
    horizontalGuides.assign(n, 0);
    for (int32_t& g : horizontalGuides) in.ReadInt(g);
    n = in.ReadCount(4);
    verticalGuides.assign(n, 0);
    for (int32_t& g : verticalGuides) in.ReadInt(g);
}

void kepMovieClip::Read(iBinStream& in) {
    layers.clear();
    action.reset();
    const bool upTo15 = in.CompareVersion(1, 5) <= 0;
    // A layer record takes at least 20 bytes.
    const uint32_t n = in.ReadCount(20);
    for (uint32_t i = 0; i < n; ++i) {
        auto l = std::make_unique<kepLayer>(upTo15 ? "" : "layer", 0);
        l->owner = this;
        l->Read(in);
        layers.push_back(std::move(l));
    }
    // The names are discarded but must still be consumed, or the fields after them would be read
    // from the wrong place.
    auto skipNames = [&in] {
        const uint32_t m = in.ReadCount(4);
        std::string ignored;
        for (uint32_t i = 0; i < m; ++i) in.ReadString(ignored);
    };
    if (in.CompareVersion(1, 0) == 0) {
        skipNames();
        in.ReadInt(currentFrame).ReadInt(layerCounter).ReadU32(reserved);
    } else if (upTo15) {
        skipNames();
        in.ReadInt(currentFrame).ReadInt(layerCounter).ReadU32(reserved);
    } else {
        if (in.CompareVersion(1, 60) <= 0) skipNames();
        in.ReadInt(m_currentLayer).ReadInt(currentFrame).ReadInt(layerCounter).ReadU32(reserved);
    }
    // Version 1.0 records end before the action and the guides.
    if (in.CompareVersion(1, 0) != 0) {
        bool hasAction = false;
        in.ReadBool(hasAction);
        if (hasAction) {
            action = std::make_unique<kepAction>();
            action->Read(in);
        }
        ReadGuides(in);
    }
    // These records hold no current layer index, so it is set here. A leading layer without clips
    // is dropped, and an empty stack gets one new layer.
    if (upTo15) {
        if (!layers.empty() && layers.front()->clips.empty()) layers.erase(layers.begin());
        if (layers.empty()) {
            auto l = std::make_unique<kepLayer>(LayerTypeName(LayerTypeNameId::Layer), 1);
            l->owner = this;
            layers.push_back(std::move(l));
        }
        m_currentLayer = layers.empty() ? -1 : 0;
    }
    // With layers present, an index outside the stack falls back to the top one: among three
    // layers, both 5 and -1 become 0.
    if (m_currentLayer < 0 && !layers.empty()) m_currentLayer = 0;
    if (m_currentLayer >= static_cast<int32_t>(layers.size())) m_currentLayer = layers.empty() ? -1 : 0;
}

void kepScene::Write(oBinStream& out) {
    out.WriteString(name);
    kepMovieClip::Write(out);
}

// Records up to 1.5 hold no scene name, so name keeps the value it had.
void kepScene::Read(iBinStream& in) {
    if (in.CompareVersion(1, 5) > 0) in.ReadString(name);
    kepMovieClip::Read(in);
}
