// Long random sequences of the edit commands over a small document (two layers, shape clips, a
// group, a text, filtered keys, a drawing with parts cut out by nets and drawn into it), with undo
// and redo at random.
// After every undo the stored document equals the bytes from before that command, after every
// redo those from after it; a command that records nothing changes nothing. The symbol counter
// is left out of the comparison (group and drawing advance it on purpose).

#include <gtest/gtest.h>

#include <random>

#include "editor/arrangecmds.h"
#include "editor/filtercmds.h"
#include "editor/instancecmds.h"
#include "editor/textcmds.h"
#include "tests/editor/command_fixture.h"
#include "text/effects.h"
#include "text/text.h"
#include "text/textobj.h"

namespace {

// A seed fixes the whole sequence, because the kind of step and the arguments of an edit are drawn
// from the one generator. An extra call of U, or a new case in Edit, therefore gives the seeds
// below different runs from that point on.
class RandomCommandTest : public CommandTest {
public:
    void SetUp() override
    {
        // The base fixture has to come first, since the library, the scene and the editor used
        // below are its members.
        CommandTest::SetUp();
        RegisterTextTypes();
        lib->SetSymbolCounter(0);
        for (int i = 0; i < 3; ++i)
            Place(0, 1500 * i, 0);
        Place(1, 500, 2000);
        Place(1, 3000, 2000);
        Drawing();
        // A group holding one square, placed on layer 0.
        auto group = std::make_unique<kepMCObj>(kepObjGroup);
        kepFrameClip* inner = group->GetMovieClip()->layers[0]->GetFrameClip(0);
        // The square spans 0 to 1000 in its own coordinates, so the shift by -500 puts the group's
        // origin at the centre of its content.
        inner->AddInstance(square, Translate(-500, -500), kepCxform(), 0, nullptr);
        RECT cached{};
        group->GetBounds(&cached);  // the stored bounds follow the new content
        kepObj* g = lib->Add(std::move(group));
        Clip(0)->AddInstance(g, Translate(6000, 3000), kepCxform(), 0, nullptr);
        // A text with a key, and a key carrying filters.
        auto t = std::make_unique<kepText>();
        t->bounds = RECT{0, 0, 800, 300};
        // The library owns the text; this pointer is kept because later edits address the text
        // directly, even when no key places it any more.
        text = lib->Add(std::move(t));
        Clip(0)->AddInstance(text, Translate(100, 5000), kepCxform(), 0, nullptr);
        kepCharacterKey* filtered = Place(0, 4000, 1000);
        // Four entries of different types, in an order that is not sorted, so that an undo which
        // puts an entry back at another place shows in the bytes.
        for (uint8_t type : {0, 2, 3, 1}) {
            auto e = std::make_unique<kepFilterEntry>();
            CreateFilterOfType(*e, type);
            filtered->filterEntries.push_back(std::move(e));
        }
        // The placing above bypasses the history, so the run starts with no command done and this
        // document becomes states[0].
        ed->OnSelectionChanged();
    }

    std::vector<uint8_t> State() { return StoredState(*settings); }

    // Both ends are included, and lo must not be greater than hi.
    int U(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Picks evenly among the keys of all layers and frame clips of the scene, not only the current
    // layer; keys inside a group are not visited. Removing can leave the scene without keys, hence
    // the null result that callers check.
    kepCharacterKey* RandomKey()
    {
        std::vector<kepCharacterKey*> keys;
        for (auto& layer : scene->layers)
            for (auto& clip : layer->clips)
                for (auto& k : clip->keys)
                    keys.push_back(k.get());
        return keys.empty() ? nullptr : keys[static_cast<size_t>(U(0, int(keys.size()) - 1))];
    }

    // One random edit; returns its name for the failure messages.
    const char* Edit()
    {
        // Cases 0 and 1 share one edit, so selecting a key is twice as likely as any other case;
        // 28 is the only value that reaches the default.
        const int pick = U(0, 28);
        switch (pick) {
        case 0:
        case 1:
            // Also a key that is already selected, added again.
            if (kepCharacterKey* k = RandomKey())
                ed->SelectKey(k, U(0, 1) == 1);
            return "select key";
        case 2:
            ed->UnselectAll();
            return "unselect all";
        case 3:
            // Every instance of the frame, or a net over part of the frame (which cuts parts out
            // of the drawings it crosses).
            if (U(0, 1) == 0) {
                ed->SelectKeys(ed->GetFrameCharacters());
                return "select all keys";
            } else {
                const int x = U(-500, 4000), y = U(2000, 5500);
                ed->NetSelect(RECT{x, y, x + U(200, 3000), y + U(200, 2000)}, U(0, 1) == 1);
                return "net select";
            }
        case 4: {
            // Into the drawing (a selected part) or as a new shape-clip object.
            const int32_t drawAs = U(0, 1);
            // The mode stays set after this edit. The shape goes to the current layer, so mode 0
            // on a layer without a drawing also has to make one.
            ed->SetDrawAs(drawAs);
            const int x = U(0, 5000), y = U(0, 5000);
            ed->InsertDrawnShape(SolidRect(RECT{x, y, x + U(100, 2000), y + U(100, 2000)}, kepColor(0, 200, 0, 255)));
            return drawAs == 0 ? "draw into the drawing" : "draw as object";
        }
        case 5:
            ed->MoveSelection(U(-500, 500), U(-500, 500), U(0, 3) == 0);
            return "move";
        case 6: {
            kepMatrix m;
            m.SetScaleAt(1.5f, 0.5f, U(0, 3000), U(0, 3000));
            ed->TransformSelection(m);
            return "transform";
        }
        case 7: {
            const int x = U(0, 3000);
            auto eraser = SolidRect(RECT{x, 3500, x + 700, 4700});
            ed->EraseByShape(*eraser);
            return "erase";
        }
        case 8: {
            kepFillStyle fill(kepFillSolid);
            fill.color = kepColor(static_cast<uint8_t>(U(0, 255)), 0, 0, 255);
            // One time in five the fill is null, which stands for no fill.
            ed->ApplyFillStyle(U(0, 4) == 0 ? nullptr : &fill);
            return "fill";
        }
        case 9:
            // The selection may be empty here and in the cases like it. Do then records nothing,
            // and Run checks that the document stayed as it was.
            Do(std::make_unique<CCmdBringToFront>(ed->GetSelection(), U(0, 1)));
            return "bring";
        case 10:
            Do(std::make_unique<CCmdSendToBack>(ed->GetSelection(), U(0, 1)));
            return "send";
        case 11:
            GroupSelection();
            return "group";
        case 12:
            UngroupSelection();
            return "ungroup";
        case 13:
            if (kepCharacterKey* k = RandomKey())
                Do(std::make_unique<CCmdReplaceObj>(k, std::make_unique<kepMCObj>(SolidRect(RECT{0, 0, U(1, 900), 300}))));
            return "replace";
        case 14:
            Do(std::make_unique<CCmdRemoveInstance>(ed->GetSelection()));
            return "remove";
        case 15:
            Do(std::make_unique<CCmdMovieAutoSize>(*settings, U(0, 30)));
            return "auto-size";
        case 16:
            Do(std::make_unique<CCmdChangeMovieProp>(*settings, U(0, 0xFFFFFF), U(1, 3000), U(1, 3000)));
            return "stage";
        case 17:
            if (kepCharacterKey* k = RandomKey()) {
                const int type = U(-1, 3);
                // The command must be built before the list is touched, as that is its one chance
                // to see the old entries; it is done only after the edit.
                auto cmd = std::make_unique<CCmdChangeFilterProperty>(k, type);
                // The edit touches only what the command watches: the whole list, or the first
                // entry of its type.
                auto& list = k->filterEntries;
                auto first = type < 0 ? list.begin()
                                      : std::find_if(list.begin(), list.end(), [type](const auto& e) { return e->type == type; });
                // With the list 0, 2, 3, 1 and type 3, half the time the entry is erased, leaving
                // 0, 2, 1, and otherwise the list stays as it is. If type 3 is missing, a new
                // entry goes to the front, giving 3, 0, 2, 1.
                if (first != list.end() && U(0, 1) == 0)
                    list.erase(first);
                else if (type < 0 || first == list.end()) {
                    auto e = std::make_unique<kepFilterEntry>();
                    // Type -1 may bring in a type that the list already has, so several entries of
                    // one type can occur and the search above stops at the first.
                    CreateFilterOfType(*e, static_cast<uint8_t>(type < 0 ? U(0, 8) : type));
                    k->filterEntries.insert(k->filterEntries.begin(), std::move(e));
                }
                Do(std::move(cmd));
            }
            return "filter property";
        case 18:
            if (kepCharacterKey* k = RandomKey())
                Do(std::make_unique<CCmdChangeFilterColor>(k, static_cast<uint32_t>(U(0, 0x7FFFFFFF))));
            return "filter colour";
        case 19:
            Do(std::make_unique<CCmdCreateInstance>(square, POINT{U(0, 5000), U(0, 5000)}));
            return "create instance";
        case 20:
            // Scales run from 0.1 to 3.0, so zero is not among them.
            ed->SetSelectionTransform(U(1, 30) / 10.0f, U(1, 30) / 10.0f, float(U(-45, 45)), float(U(-45, 45)));
            return "set transform";
        case 21:
            if (kepCharacterKey* k = RandomKey())
                Do(std::make_unique<CCmdChangeCxform>(k, U(0, 3), kepCxform()));
            return "cxform";
        case 22:
            if (kepCharacterKey* k = RandomKey())
                Do(std::make_unique<CCmdChangeTransformOrigin>(k, POINT{U(-100, 100), U(-100, 100)}));
            return "origin";
        case 23: {
            auto t = std::make_unique<kepText>();
            t->bounds = RECT{0, 0, U(10, 2000), U(10, 500)};
            // Later edits go on using the same text pointer, so the test relies on the command
            // changing that object and not replacing it in the library.
            Do(std::make_unique<CCmdChangeText>(text, std::move(t)));
            return "change text";
        }
        case 24: {
            kepFillStyle fill(kepFillSolid);
            fill.color = kepColor(0, 0, static_cast<uint8_t>(U(0, 255)), 255);
            Do(std::make_unique<CCmdSetTextFillStyle>(text, U(0, 3) == 0 ? nullptr : &fill));
            return "text fill";
        }
        case 25: {
            auto t = std::make_unique<kepText>();
            t->bounds = RECT{0, 0, 300, 100};
            // The new text is only placed; the text edits keep working on the one from SetUp.
            Do(std::make_unique<CCmdAddText>(std::move(t)));
            return "add text";
        }
        case 26:
            // Outside the history: the run starts over from here.
            scene->SetCurrentLayerIndex(U(0, 1));
            ed->OnSelectionChanged();
            // The clear brings the count of done commands to 0, and restart makes Run shrink its
            // lists to match. One without the other would leave Run comparing against the wrong
            // state.
            ed->GetCommands().Clear();
            restart = true;
            return "switch layer";
        case 27:
            // The effect pop-up's live edit of the text, recorded afterwards.
            if (!text->GetUsers().empty()) {
                // Built before the live edit for the same reason as the filter command. The index
                // 0 needs a key that places the text, which the check on the users is there to
                // ensure.
                auto cmd = std::make_unique<CCmdTransformText>(KeysPlacing(*text)[0]);
                if (U(0, 2) == 0) {
                    text->SetTextTrans(nullptr);
                    text->layoutRect = text->bounds;
                } else {
                    kepTextTrans holder;
                    holder.SetEffect(CreateTextEffect(kTextEffectArc + U(0, 7)));
                    if (holder.effect)
                        holder.effect->parameter = U(0, 100);
                    text->SetTextTrans(&holder);
                }
                // Needed in both branches, also when the effect was taken away, and before the
                // command is done, so that the recorded result includes the rebuilt clip.
                text->RebuildEffectClip();
                Do(std::move(cmd));
            }
            return "text effect";
        default:
            if (kepCharacterKey* k = RandomKey())
                Do(std::make_unique<CCmdTransformCharacterKey>(k, Translate(U(-3000, 3000), U(-3000, 3000))));
            return "transform key";
        }
    }

    // Plays the given number of random steps while keeping one stored state per history position,
    // then walks the whole history back and forth against those states.
    void Run(unsigned seed, int steps)
    {
        rng.seed(seed);
        std::vector<std::vector<uint8_t>> states{State()};  // states[n]: n commands done
        std::vector<std::string> names{"start"};             // names[n]: the edit that led to states[n]
        // GetCurrent is the index of the last command done, -1 with none, so adding one gives
        // their number and the index into states.
        const auto done = [this] { return static_cast<size_t>(ed->GetCommands().GetCurrent() + 1); };
        // An ASSERT inside a helper returns only from that helper, so HasFailure is what stops the
        // loop after such a failure.
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            // Two steps in ten undo, one redoes and seven edit, so the history grows on the whole
            // but is often cut in the middle.
            const int pick = U(0, 9);
            const char* what = "";
            const size_t before = done();
            const size_t count = ed->GetCommands().GetCount();
            if (pick < 2) {
                what = "undo";
                const bool ok = Undo();
                // Undo must succeed exactly when a command was done, and redo below exactly when
                // one lies ahead.
                ASSERT_EQ(ok, before > 0);
            } else if (pick < 3) {
                what = "redo";
                const bool ok = Redo();
                ASSERT_EQ(ok, before < count);
            } else {
                what = Edit();
            }
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " " << what);
            const size_t now = done();
            if (restart) {
                restart = false;
                states.assign(1, State());
                names.assign(1, "start");
                continue;
            }
            // The count is compared too, so that an edit which drops the commands ahead without
            // adding its own is caught by the assertion below.
            if (pick >= 3 && (now != before || ed->GetCommands().GetCount() != count)) {
                ASSERT_EQ(now, before + 1);
                // A new command discards those ahead of it. With 3 of 5 done, now is 4: the resize
                // keeps states 0 to 3 and the new state becomes states[4].
                states.resize(now);
                states.push_back(State());
                names.resize(now);
                names.push_back(what);
            } else {
                // Reached by undo, redo and edits that recorded nothing. For the last, now equals
                // before, so the state must be the one already stored.
                ASSERT_LT(now, states.size());
                ASSERT_EQ(State(), states[now]) << "changed without a matching history state; the edit undone or redone: "
                                                << (pick < 2 ? names[before] : pick == 2 ? names[now] : std::string("-"));
            }
            // A command that returns early without releasing its lock would show here.
            ASSERT_EQ(ed->GetRedrawLockCount(), 0);
            ASSERT_EQ(ed->GetRepaintLockCount(), 0);
            ASSERT_TRUE(faults.empty()) << faults.front();
            // Every key shows an object of the document library.
            for (auto& layer : scene->layers)
                for (auto& clip : layer->clips)
                    for (auto& k : clip->keys)
                        ASSERT_TRUE(lib->Contains(k->GetObject()));
        }
        // Back to the start, and forward to the end again.
        while (done() > 0) {
            // Read before the undo, which lowers done() and with it the index.
            const std::string undone = names[done()];
            ASSERT_TRUE(Undo());
            ASSERT_EQ(State(), states[done()]) << "unwinding: " << undone << " at " << done() << ", size "
                                               << State().size() << " was " << states[done()].size() << ", objects "
                                               << lib->GetCount();
        }
        // The last entry of states may lie beyond where the loop stopped, so this also replays
        // commands that were undone at that moment.
        while (done() + 1 < states.size()) {
            ASSERT_TRUE(Redo());
            ASSERT_EQ(State(), states[done()]) << "replaying: " << names[done()] << " at " << done();
        }
    }

    std::mt19937 rng;
    kepText* text = nullptr;
    // Set by Edit when it has cleared the history; Run resets it.
    bool restart = false;
};

// The fixture is built anew for each test, so the seeds all start from the same document.
TEST_F(RandomCommandTest, Seed1) { Run(1, 300); }
TEST_F(RandomCommandTest, Seed2) { Run(2, 300); }
TEST_F(RandomCommandTest, Seed3) { Run(3, 300); }
TEST_F(RandomCommandTest, Seed4) { Run(4, 300); }
TEST_F(RandomCommandTest, Seed5) { Run(5, 300); }
TEST_F(RandomCommandTest, Seed6) { Run(6, 300); }  // parts merged back and undone out of order
TEST_F(RandomCommandTest, Seed7) { Run(7, 300); }
TEST_F(RandomCommandTest, Seed8) { Run(8, 300); }

}  // namespace
