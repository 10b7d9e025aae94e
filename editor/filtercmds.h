#pragma once
// Filter commands: CCmdChangeFilterProperty makes a direct edit of a key's filter entries
// undoable (built before the edit, it records the old state; its first Execute records the new
// one), and CCmdChangeFilterColor recolours a key's drop shadows, glows and bevels to match a
// base colour. CreateFilterOfType gives an entry a default record of a type. Neither merges.
//
// A state is the bytes of the entries: for the whole list (filter type -1) a u32 count, then
// per entry its type byte and the entry; for one type the first entry of that type, or nothing
// when the key has none. An entry is its record (WriteFilterEntry) behind a flag byte, or, for
// an entry without a record, its type and hidden value, so it too comes back unchanged.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <vector>

#include "editor/command.h"
#include "timeline/charkey.h"

// Sets the entry's hidden value to 0 and its type, and gives it a new default record of the
// type (0 to 8 except 5); other types keep the record the entry had.
void CreateFilterOfType(kepFilterEntry& entry, uint8_t type);

class CCmdChangeFilterProperty : public CCmdUpdateObj<TCommand> {
public:
    // key: non-owning, a key of the document. filterType: a type byte, or -1 for the whole list.
    CCmdChangeFilterProperty(kepCharacterKey* key, std::int32_t filterType);
    bool Execute() override;
    bool Unexecute() override;
    // The first entry of the key of the command's type, or null.
    kepFilterEntry* FindFilter() const;

private:
    struct State {
        std::vector<std::uint8_t> bytes;
        std::int32_t index = -1;  // one type: where the entry stood in the list (-1: absent)
    };
    State Capture() const;
    // False (the key unchanged) when the state cannot be read back.
    bool Restore(const State& s, const State& other);

    kepCharacterKey* key_;
    std::int32_t filterType_;
    State new_;
    State old_;
    bool first_ = true;
};

class CCmdChangeFilterColor : public CCmdUpdateObj<TCommand> {
public:
    // colour: bytes red, green, blue, alpha from the lowest.
    CCmdChangeFilterColor(kepCharacterKey* key, std::uint32_t colour);
    bool Execute() override;
    bool Unexecute() override;

private:
    struct Saved {
        size_t index;
        std::uint8_t type;
        std::uint32_t first, second;
    };
    // Every recoloured entry's own colours, alpha included, in list order.
    std::vector<Saved> saved_;
    kepCharacterKey* key_;
    std::uint32_t colour_;
};
