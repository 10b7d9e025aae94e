/*
 * Undoes filter edits in two ways. CCmdChangeFilterProperty turns entries into bytes with Capture
 * and rebuilds them with Restore, so a state shares no memory with the key and outlives the
 * entries it came from. CCmdChangeFilterColor keeps just the overwritten colours and works out the
 * new ones again on each Execute. Both find entries by type or list position, so they rely on the
 * history running them in order, with the key as the command last left it.
 */
#include "editor/filtercmds.h"

#include <algorithm>
#include <memory>

#include "editor/colorhsv.h"
#include "editor/shapeeditor.h"
#include "model/binstream.h"
#include "platform/errors.h"
#include "timeline/filterentry.h"

namespace {

void SelectionChanged() { TShapeEditor::GetInstance()->OnSelectionChanged(); }

// Alpha is dropped: 0x80FF8000 gives red 0, green 128, blue 255.
RgbTriple ToRgb(uint32_t colour)
{
    return RgbTriple{static_cast<int32_t>(colour & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                     static_cast<int32_t>((colour >> 16) & 0xFF)};
}

uint32_t ToColour(const RgbTriple& c)
{
    // Clamped before the shifts, so a channel of 300 becomes 255 and a negative one 0 instead of
    // spilling into its neighbours.
    const auto channel = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return channel(c.red) | channel(c.green) << 8 | channel(c.blue) << 16 | 0xFF000000u;
}

// The colour moved in hue, saturation and value by the offset, opaque.
uint32_t Recolour(uint32_t colour, HsvColor (*offset)(const HsvColor&))
{
    return ToColour(HsvToRgb(offset(RgbToHsv(ToRgb(colour)))));
}

// An entry in a state: u8 1 and its record, or u8 0, its type and hidden bytes for an entry
// without a record (a type this system makes no default for, or a convolution the panels added
// empty), so that such an entry comes back as it was.
void WriteEntry(const kepFilterEntry& e, oBinStream& out)
{
    out.WriteByte(e.filter != nullptr ? 1 : 0);
    if (e.filter != nullptr) {
        WriteFilterEntry(e, out);
    } else {
        out.WriteByte(e.type);
        out.WriteU32(e.hidden);
    }
}

void ReadEntry(kepFilterEntry& e, iBinStream& in)
{
    uint8_t hasRecord = 0;
    in.ReadByte(hasRecord);
    if (hasRecord != 0) {
        ReadFilterEntry(e, in);
        return;
    }
    // The caller has run CreateFilterOfType, which may have made a default record; it is removed
    // because the recorded entry had none.
    e.filter.reset();
    in.ReadByte(e.type);
    in.ReadU32(e.hidden);
}

}  // namespace

void CreateFilterOfType(kepFilterEntry& entry, uint8_t type)
{
    entry.hidden = 0;
    entry.type = type;
    switch (type) {
    case 0: entry.filter = std::make_unique<CSWFFilterShadow>(); break;
    case 1: entry.filter = std::make_unique<CSWFFilterBlur>(); break;
    case 2: entry.filter = std::make_unique<CSWFFilterGlow>(); break;
    case 3: entry.filter = std::make_unique<CSWFFilterBevel>(); break;
    case 4: entry.filter = std::make_unique<CSWFFilterGradientGlow>(); break;
    case 6: entry.filter = std::make_unique<CSWFFilterAdjustColor>(); break;
    case 7: entry.filter = std::make_unique<CSWFFilterGradientBevel>(); break;
    case 8: entry.filter = std::make_unique<CSWFFilterReflection>(); break;
    default: break;
    }
}

// ---- CCmdChangeFilterProperty ----

CCmdChangeFilterProperty::CCmdChangeFilterProperty(kepCharacterKey* key, std::int32_t filterType)
    : key_(key), filterType_(filterType)
{
    // A null key is accepted here; Execute then returns false, so the history does not record the
    // command and Unexecute never meets the null.
    if (key_ != nullptr)
        old_ = Capture();
}

// With filterType_ -1 nothing matches, since an entry's type is an unsigned byte. key_ must not be
// null.
kepFilterEntry* CCmdChangeFilterProperty::FindFilter() const
{
    for (const auto& e : key_->filterEntries)
        if (e != nullptr && e->type == filterType_)
            return e.get();
    return nullptr;
}

CCmdChangeFilterProperty::State CCmdChangeFilterProperty::Capture() const
{
    State s;
    oBinStream out;
    if (filterType_ < 0) {
        out.WriteU32(static_cast<uint32_t>(key_->filterEntries.size()));
        for (const auto& e : key_->filterEntries) {
            // The type goes first because Restore must create the record before ReadEntry fills
            // it. An entry of type 5 without a record takes 7 bytes: type 5, flag 0, type 5 again
            // and four bytes of hidden value.
            out.WriteByte(e->type);
            WriteEntry(*e, out);
        }
    } else {
        kepFilterEntry* e = FindFilter();
        // Empty bytes with index -1 mean that the key has no entry of this type. A whole-list
        // state is different: an empty list still writes its four count bytes.
        if (e == nullptr)
            return s;
        const auto& list = key_->filterEntries;
        // Compared by address, so the position belongs to the very entry that is written.
        s.index = static_cast<int32_t>(
            std::find_if(list.begin(), list.end(), [e](const auto& p) { return p.get() == e; }) - list.begin());
        WriteEntry(*e, out);
    }
    s.bytes = out.GetBuffer();
    return s;
}

// Brings the key to state s; other is the state the key is in now, and tells whether there is an
// entry to overwrite or remove.
bool CCmdChangeFilterProperty::Restore(const State& s, const State& other)
{
    auto& list = key_->filterEntries;
    try {
        if (filterType_ < 0) {
            std::vector<std::unique_ptr<kepFilterEntry>> entries;
            if (!s.bytes.empty()) {
                iBinStream in;
                in.SetBuffer(static_cast<uint32_t>(s.bytes.size()), s.bytes.data());
                uint32_t count = 0;
                in.ReadU32(count);
                // Each entry takes at least two bytes, its type and its flag. With 12 bytes
                // remaining, a count of 7 is refused before anything is allocated for it.
                if (count > in.Remaining() / 2)
                    throw DamagedDataError("filter state: more entries than bytes");
                for (uint32_t i = 0; i < count; ++i) {
                    auto e = std::make_unique<kepFilterEntry>();
                    uint8_t type = 0xFF;
                    in.ReadByte(type);
                    CreateFilterOfType(*e, type);
                    ReadEntry(*e, in);
                    entries.push_back(std::move(e));
                }
            }
            // Replaced only after every entry has been read, so damaged bytes leave the key as it
            // was. The entries are new objects: pointers to the earlier ones are no longer valid
            // after this.
            list = std::move(entries);
            return true;
        }
        if (s.bytes.empty()) {
            if (other.bytes.empty())
                return true;
            // Present now but absent in the target state, so the entry is taken out.
            kepFilterEntry* e = FindFilter();
            list.erase(std::remove_if(list.begin(), list.end(), [e](const auto& p) { return p.get() == e; }),
                       list.end());
            return true;
        }
        auto fresh = std::make_unique<kepFilterEntry>();
        CreateFilterOfType(*fresh, static_cast<uint8_t>(filterType_));
        iBinStream in;
        in.SetBuffer(static_cast<uint32_t>(s.bytes.size()), s.bytes.data());
        ReadEntry(*fresh, in);
        // An entry that is present is overwritten in place, which keeps its address and position;
        // otherwise the rebuilt one is inserted.
        kepFilterEntry* existing = other.bytes.empty() ? nullptr : FindFilter();
        if (existing != nullptr) {
            *existing = std::move(*fresh);
        } else {
            // The entry goes back where it stood when the state was recorded.
            const size_t at = s.index < 0 ? list.size() : std::min(static_cast<size_t>(s.index), list.size());
            // The position is limited to the list's size: index 2 in a list of one entry inserts
            // at 1, the end.
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
        }
        return true;
    } catch (const DamagedDataError&) {
        return false;
    }
}

bool CCmdChangeFilterProperty::Execute()
{
    if (key_ == nullptr)
        return false;
    // Swapped once in each direction, after the null check, so a refused command leaves the id
    // alone.
    SwapUniqueId();
    // On the first run the edit is already in the key, so it is recorded and not applied. A redo
    // finds the key in old_ and restores new_.
    if (first_)
        new_ = Capture();
    else
        Restore(new_, old_);
    SelectionChanged();
    first_ = false;
    return TCommand::Execute();
}

bool CCmdChangeFilterProperty::Unexecute()
{
    SwapUniqueId();
    Restore(old_, new_);
    SelectionChanged();
    return TCommand::Unexecute();
}

// ---- CCmdChangeFilterColor ----

CCmdChangeFilterColor::CCmdChangeFilterColor(kepCharacterKey* key, std::uint32_t colour) : key_(key), colour_(colour)
{
}

bool CCmdChangeFilterColor::Execute()
{
    if (key_ == nullptr)
        return false;
    SwapUniqueId();
    // Rebuilt on each run, as a redo overwrites the colours again.
    saved_.clear();
    const auto& list = key_->filterEntries;
    for (size_t i = 0; i < list.size(); ++i) {
        CSWFFilter* f = list[i] != nullptr ? list[i]->filter.get() : nullptr;
        // An entry without a record has no colour to change. Its position still counts, because
        // saved_ stores indexes into the full list.
        if (f == nullptr)
            continue;
        if (auto* shadow = dynamic_cast<CSWFFilterShadow*>(f)) {
            // The new colour comes from colour_ and not from the shadow's own, so several shadows
            // in one key end up alike. The last field is used by bevels alone.
            saved_.push_back({i, 0, shadow->color, 0});
            shadow->color = Recolour(colour_, &OffsetHsvDown);
        } else if (auto* glow = dynamic_cast<CSWFFilterGlow*>(f)) {
            saved_.push_back({i, 2, glow->color, 0});
            glow->color = Recolour(colour_, &OffsetHsvUp);
        } else if (auto* bevel = dynamic_cast<CSWFFilterBevel*>(f)) {
            saved_.push_back({i, 3, bevel->highlightColor, bevel->shadowColor});
            // Both start as the base colour; SpreadHsvPair then turns them into the shadow and
            // highlight colours.
            HsvColor dark = RgbToHsv(ToRgb(colour_));
            HsvColor light = dark;
            SpreadHsvPair(dark, light);
            bevel->highlightColor = ToColour(HsvToRgb(light));
            bevel->shadowColor = ToColour(HsvToRgb(dark));
        }
    }
    return TCommand::Execute();
}

bool CCmdChangeFilterColor::Unexecute()
{
    SwapUniqueId();
    const auto& list = key_->filterEntries;
    for (const Saved& s : saved_) {
        // An index past the end gives null and is skipped: a saved index of 3 in a list of three
        // entries restores nothing.
        CSWFFilter* f = s.index < list.size() && list[s.index] != nullptr ? list[s.index]->filter.get() : nullptr;
        if (f == nullptr)
            continue;
        // The saved type must agree with the record's class, so a colour is not written into a
        // different kind of filter that now stands at that index.
        if (auto* shadow = dynamic_cast<CSWFFilterShadow*>(f); shadow != nullptr && s.type == 0)
            shadow->color = s.first;
        else if (auto* glow = dynamic_cast<CSWFFilterGlow*>(f); glow != nullptr && s.type == 2)
            glow->color = s.first;
        else if (auto* bevel = dynamic_cast<CSWFFilterBevel*>(f); bevel != nullptr && s.type == 3) {
            bevel->highlightColor = s.first;
            bevel->shadowColor = s.second;
        }
    }
    saved_.clear();
    SelectionChanged();
    return TCommand::Unexecute();
}
