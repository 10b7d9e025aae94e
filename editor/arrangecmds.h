#pragma once
// Arrange, group and transform: the four z-order commands, grouping the selection into a group
// object and breaking a group instance apart, swapping a key's or a shape's matrix, a key's
// transform origin or its colour transform, and the two stage commands (fit the stage to the
// keys; change stage size and background). The swap commands keep one value: before Execute the
// new one, after Execute the old one, so Execute and Unexecute are the same exchange.
// None of them merges with its neighbour.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "editor/command.h"
#include "geometry/shape.h"
#include "model/valuetypes.h"
#include "timeline/charkey.h"

struct DocSettings;
class kepFrameClip;

// The keys of each frame clip that the characters name, as ascending positions in the clip's key
// list; clips in order of first appearance. Characters of other kinds are ignored.
using TZOrderGroups = std::vector<std::pair<kepFrameClip*, std::vector<std::int32_t>>>;
TZOrderGroups BuildZOrderGroups(const kepCharacterList& characters);

class CCmdBringToFront : public CCmdUpdateObj<TCommand> {
public:
    static constexpr std::uint32_t kForwardNameId = 185;  // "Bring Forward"
    static constexpr std::uint32_t kToFrontNameId = 186;  // "Bring To Front"
    CCmdBringToFront(const kepCharacterList& characters, std::int32_t toFront);
    // False when the characters name no key.
    bool Execute() override;
    bool Unexecute() override;

private:
    TZOrderGroups groups_;
    std::int32_t toFront_;
};

class CCmdSendToBack : public CCmdUpdateObj<TCommand> {
public:
    static constexpr std::uint32_t kBackwardNameId = 183;  // "Send Backward"
    static constexpr std::uint32_t kToBackNameId = 184;    // "Send To Back"
    CCmdSendToBack(const kepCharacterList& characters, std::int32_t toBack);
    bool Execute() override;
    bool Unexecute() override;

private:
    TZOrderGroups groups_;
    std::int32_t toBack_;
};

class CCmdTransformCharacterKey : public TCommand {
public:
    // key: non-owning, a key of the document.
    CCmdTransformCharacterKey(kepCharacterKey* key, const kepMatrix& matrix) : key_(key), matrix_(matrix) {}
    bool Execute() override;
    bool Unexecute() override;

private:
    void Swap();
    kepCharacterKey* key_;
    kepMatrix matrix_;
};

class CCmdTransformShape : public TCommand {
public:
    static constexpr std::uint32_t kNameId = 132;
    // shape: non-owning, a frame's drawing shape or one of its parts.
    CCmdTransformShape(kepShape* shape, const kepMatrix& matrix) : TCommand(kNameId), shape_(shape), matrix_(matrix) {}
    bool Execute() override;
    bool Unexecute() override;

private:
    void Swap();
    kepShape* shape_;
    kepMatrix matrix_;
};

class CCmdChangeTransformOrigin : public CCmdUpdateObj<TCommand> {
public:
    static constexpr std::uint32_t kNameId = 270;
    CCmdChangeTransformOrigin(kepCharacterKey* key, POINT origin);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Swap();
    kepCharacterKey* key_;
    POINT origin_;
};

class CCmdChangeCxform : public TCommand {
public:
    static constexpr std::uint32_t kNameId = 143;
    CCmdChangeCxform(kepCharacterKey* key, std::int32_t colorMode, const kepCxform& cxform)
        : TCommand(kNameId), key_(key), colorMode_(colorMode), cxform_(cxform) {}
    bool Execute() override;
    bool Unexecute() override;

private:
    void Swap();
    kepCharacterKey* key_;
    std::int32_t colorMode_;
    kepCxform cxform_;
};

// Fits the stage to the keys of the settings' scene with a margin in pixels, moving every key so
// that the content starts at the margin. Drawing shapes are neither measured nor moved.
class CCmdMovieAutoSize : public TCommand {
public:
    // settings: non-owning, the document's active settings.
    CCmdMovieAutoSize(DocSettings& settings, std::int32_t margin);
    bool Execute() override;
    bool Unexecute() override;
    const RECT& GetContentBounds() const { return bounds_; }

private:
    void MoveKeys(std::int32_t dx, std::int32_t dy);
    void Apply(std::int32_t width, std::int32_t height);
    DocSettings& settings_;
    std::int32_t margin_;
    RECT bounds_{0, 0, 0, 0};
    std::int32_t oldWidth_, oldHeight_;
};

class CCmdChangeMovieProp : public TCommand {
public:
    // settings: non-owning, the document's active settings.
    CCmdChangeMovieProp(DocSettings& settings, std::int32_t background, std::int32_t width, std::int32_t height)
        : settings_(settings), background_(background), width_(width), height_(height) {}
    bool Execute() override;
    bool Unexecute() override;

private:
    void Swap();
    DocSettings& settings_;
    std::int32_t background_, width_, height_;
};

// Groups the editor's selection (at least two characters) into a new group object placed at the
// selection's centre. True when an edit was recorded.
bool GroupSelection();
// Breaks the one selected group instance apart onto the current frame clip: its objects become
// the frame's (selected), its drawing a selected part of the frame's drawing. A selected shape
// clip (a drawn object) breaks apart the same way into the frame's drawing, where the paint
// bucket, ink bottle, eraser, lasso and subselection reach it. True when an edit was recorded.
bool UngroupSelection();
