#pragma once
// Names and library copies for pasted objects: every pasted instance gets its own copy of its
// library object (deep for groups), and every copy a name no object of the library uses yet
// ("X", then "X copy", then "X copy 1", "X copy 2", ...; names compare after FoldCaseUtf8).
// Thread safety: the functions may run concurrently on different libraries; the format strings
// are set once at start-up.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class kepLibrary;
class kepObj;

// The translated copy formats (string 162 "%s copy", 163 "%s copy %d"); a translation whose
// conversions differ from the English text's is not used. Empty: English.
void SetCopyNameFormats(std::string copyFormat, std::string numberedCopyFormat);
// "%s copy" and "%s copy %d" with the arguments, through the formats in use.
std::string FormatCopyName(const std::string& name);
std::string FormatNumberedCopyName(const std::string& name, int32_t number);

// Names a series of copies against one library in time linear in the names: the library's names
// are folded once, every name given out is added, and each base name remembers how far its
// numbered forms are taken.
class CCopyNamer {
public:
    explicit CCopyNamer(const kepLibrary& library);
    // The first of name, "name copy", "name copy 1", ... not taken; the name itself counts as
    // taken (the copy already carries it). The result is taken from then on.
    std::string Name(const std::string& name);

private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int32_t> nextNumber_;  // by folded base name
};

// Replaces name by the first of name, "name copy", "name copy 1", ... that no object of the
// library carries; an empty name first becomes the library's next symbol name.
void MakeUniqueCopyName(kepLibrary& library, std::string& name);

// The most copies CloneGroupContents makes into one vector.
inline constexpr size_t kMaxGroupCopies = 100000;

// Gives every character key of a group's first layer at frame 0 a clone of its object, groups
// inside it cloned the same way first. The clones are appended to `clones` in the order they
// are made (the caller puts them into the library). A group that contains itself, or nesting
// deeper than 128 groups, raises DamagedDataError; the group may then be partly rewired and must
// be thrown away with the clones. So does a call that would take `clones` past maxCopies.
void CloneGroupContents(kepObj& object, std::vector<std::unique_ptr<kepObj>>& clones,
                        size_t maxCopies = kMaxGroupCopies);
