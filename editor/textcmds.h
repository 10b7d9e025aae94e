#pragma once
// Text commands: adding a new text to the library and on top of the current frame clip
// (CCmdAddText), replacing the content of texts (CCmdChangeText of CCmdChangeTextBase children,
// which recentre the transform origin of every key showing a changed text; the end of an in-place
// edit keeps only what the edit changed, text/textchange.h), and setting a
// text's outline or fill style, and recording a change of a text's effect (CCmdTransformText).
// None merges with its neighbour.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/command.h"
#include "geometry/styles.h"
#include "model/wintypes.h"

class kepText;
class kepTextTrans;
class kepTextChange;
class kepCharacterKey;

class CCmdAddText : public TCommandGroup {
public:
    static constexpr std::uint32_t kNameId = 168;
    static constexpr std::int32_t kFreeTransformTool = 3;
    // Names the text with the next symbol name; the children are made here and executed by the
    // first Execute.
    explicit CCmdAddText(std::unique_ptr<kepText> text);
    // Switches to the free-transform tool, then inserts the text and its instance. False (and
    // nothing changed) without a document library or a current frame clip.
    bool Execute() override;
    kepText* GetText() const { return text_; }

private:
    kepText* text_;  // non-owning view: owned by the pending insert command, then the library
    std::vector<TCommandPtr> pending_;
};

class CCmdChangeTextBase : public CCmdUpdateObj<TCommand> {
public:
    // text: non-owning, a library text. newText holds the wanted content and is deleted here;
    // the text keeps its object id and name.
    CCmdChangeTextBase(kepText* text, std::unique_ptr<kepText> newText);
    // text: non-owning, a library text in the state after the change (an in-place edit ended):
    // undo and redo put back what the change holds of the two states.
    CCmdChangeTextBase(kepText* text, std::unique_ptr<kepTextChange> change);
    ~CCmdChangeTextBase() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    // False (the text keeps its content) when the bytes cannot be read back.
    bool Load(kepText& text, const std::vector<std::uint8_t>& content);
    // The text, found by the unique id it carries (CCmdUpdateObj tracks it): null when another
    // path deleted it.
    kepText* Text() const;
    std::vector<std::uint8_t> newContent_;
    std::vector<std::uint8_t> oldContent_;
    std::unique_ptr<kepTextChange> change_;  // in place of the two contents
    std::vector<POINT> origins_;
};

class CCmdChangeText : public TCommandGroup {
public:
    static constexpr std::uint32_t kNameId = 167;
    CCmdChangeText(kepText* text, std::unique_ptr<kepText> newText);
    // The end of an in-place edit of the text, which is in its state after the change.
    CCmdChangeText(kepText* text, std::unique_ptr<kepTextChange> change);
    // Equally long lists; extra entries of the longer one are ignored.
    CCmdChangeText(const std::vector<kepText*>& texts, std::vector<std::unique_ptr<kepText>> newTexts);
    // Every change inside one editor lock, so the texts redraw once.
    bool Execute() override;
    bool Unexecute() override;

private:
    std::vector<TCommandPtr> pending_;
};

class CCmdSetTextLineStyle : public TCommand {
public:
    CCmdSetTextLineStyle(kepText* text, const kepLineStyle* style);
    bool Execute() override;
    bool Unexecute() override;

private:
    std::uint64_t textId_;  // the library text, found by unique id on each run
    std::unique_ptr<kepLineStyle> old_;
    std::unique_ptr<kepLineStyle> new_;
};

// The text's fill: the new fill paints every glyph; undo gives back the old fill and whether the
// glyphs drew the colours of their runs (an imported text's own colours).
class CCmdSetTextFillStyle : public TCommand {
public:
    CCmdSetTextFillStyle(kepText* text, const kepFillStyle* style);
    bool Execute() override;
    bool Unexecute() override;

private:
    std::uint64_t textId_;  // the library text, found by unique id on each run
    std::unique_ptr<kepFillStyle> old_;
    std::unique_ptr<kepFillStyle> new_;
    bool oldRunColours_ = false;  // whether the text drew its runs' colours before the new fill
};

// A snapshot command for a change of a text's effect: built before the caller edits the text of
// the key live (effect, its rectangles), handed to the history afterwards. The first Execute
// records what the caller made and changes nothing; undo and redo then switch between the two
// recorded states: the effect, the effect rectangle, the text's bounds, layout rectangle and
// stored region, and the key's transform origin, each given back exactly.
class CCmdTransformText : public TCommand {
public:
    // key: non-owning, a key showing a text.
    explicit CCmdTransformText(kepCharacterKey* key);
    ~CCmdTransformText() override;
    // False (nothing recorded) when the key shows no text.
    bool Execute() override;
    bool Unexecute() override;

private:
    // What the command gives back of the text and the key.
    struct State {
        std::unique_ptr<kepTextTrans> trans;  // null: no effect
        RECT effectRect{};
        RECT bounds{};
        RECT baseRect{};
        RECT storedRegion{};
        POINT origin{};
    };
    kepText* Text() const;
    static State Capture(const kepText& text, const kepCharacterKey& key);
    void Apply(const State& state);
    void Finish();

    kepCharacterKey* key_;  // non-owning: a key of the document's timeline
    State old_;
    State new_;
    bool first_ = true;
};
