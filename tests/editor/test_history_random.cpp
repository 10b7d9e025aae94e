/*
 * Plays long, seeded sequences of random operations on a real history and on a simple model side
 * by side. Step picks one operation, applies it to both and lets CheckState compare count,
 * position, modified flag and document. The model is a list of document states plus a position:
 * Record cuts and extends the list as a new command should, while Undo and Redo only move the
 * position. At the end UnwindAndReplay walks the whole list back and forth.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "editor/history.h"
#include "editor_fakes.h"

namespace {

// Long random runs of do (plain, merging, grouped, failing), undo, redo, save and clear against a
// model of the history: the list of document states it can reach, each with its own identity.
class RandomRun {
public:
    RandomRun(unsigned seed, bool withClear) : rng_(seed), withClear_(withClear)
    {
        // The start state gets id 0, which equals the initial savedId_, so a fresh history counts
        // as unmodified.
        states_.push_back({doc_, nextId_++});
    }

    void Step()
    {
        const int pick = Uniform(0, 99);
        // Out of 100 draws, 44 are single edits, 10 groups, 3 failures, 20 undos and 17 redos; the
        // rest save. Clear needs pick 99 and a further one in five, about 8 times in 4000 steps,
        // because each one throws the built-up history away.
        if (pick < 22)
            DoAppend();
        else if (pick < 44)
            DoAdd();
        else if (pick < 54)
            DoGroup();
        else if (pick < 57)
            DoFailing();
        else if (pick < 77)
            Undo();
        else if (pick < 94)
            Redo();
        else if (pick < 99 || !withClear_ || Uniform(0, 4) != 0)
            Save();
        else
            Clear();
        CheckState();
    }

    // Undo everything back to the start, then redo everything.
    void UnwindAndReplay()
    {
        while (current_ >= 0)
            Undo();
        EXPECT_EQ(doc_, states_.front().doc);
        // After a Clear the oldest reachable state is the document at that moment, so an empty
        // document can be expected only in runs without it.
        if (!withClear_) {
            EXPECT_EQ(doc_, TinyDoc{}) << "the very start";
        }
        while (static_cast<std::size_t>(current_ + 2) < states_.size())
            Redo();
        EXPECT_EQ(doc_, states_.back().doc);
        EXPECT_FALSE(history_.Redo());
    }

    // A failed ASSERT leaves only the helper it stands in, so the loop in the test has to ask here
    // whether to go on.
    bool Failed() const { return ::testing::Test::HasFailure(); }
    std::size_t Count() const { return history_.GetCount(); }

private:
    struct State {
        TinyDoc doc;
        int id;
        bool endsWithAdd = false;  // the command that led here ends with an add (so merges)
    };

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // A command that ran: the states after current are gone; it merges into the current one or
    // leads to a new state.
    void Record(bool merges, bool endsWithAdd)
    {
        // Drops the redo tail: with four states and current_ 0, the start and position 0 remain.
        states_.resize(static_cast<std::size_t>(current_ + 2));
        State next{doc_, nextId_++, endsWithAdd};
        if (merges) {
            // A merge adds no position, but the state gets a new id, so merging into the saved
            // command makes the document modified.
            states_.back() = next;
        } else {
            states_.push_back(next);
            ++current_;
        }
        ExpectHeardModified();
    }

    bool CurrentEndsWithAdd() const { return current_ >= 0 && states_[current_ + 1].endsWithAdd; }

    void DoAppend()
    {
        ASSERT_TRUE(history_.Do(std::make_unique<AppendCmd>(doc_, Uniform(1, 99))));
        Record(false, false);
    }

    void DoAdd()
    {
        // Also holds after an undo: the next add merges into whichever command is current then.
        const bool merges = CurrentEndsWithAdd();
        ASSERT_TRUE(history_.Do(std::make_unique<AddCmd>(doc_, Uniform(-50, 50))));
        Record(merges, true);
    }

    void DoGroup()
    {
        auto group = std::make_unique<TCommandGroupX>(187);
        bool endsWithAdd = false;
        const int children = Uniform(0, 4);
        for (int i = 0; i < children; ++i) {
            switch (Uniform(0, 2)) {
            case 0:
                ASSERT_TRUE(group->Add(std::make_unique<AppendCmd>(doc_, Uniform(1, 99))));
                endsWithAdd = false;
                break;
            case 1:
                ASSERT_TRUE(group->Add(std::make_unique<AddCmd>(doc_, Uniform(-9, 9))));
                endsWithAdd = true;
                break;
            default: {
                auto bad = std::make_unique<TraceCmd>(trace_, "x");
                bad->fault = TraceCmd::Fault::FalseOnExecute;
                // Add returns false for a child that fails to execute, and the child stays out of
                // the group, so endsWithAdd keeps its value.
                EXPECT_FALSE(group->Add(std::move(bad)));
                break;
            }
            }
        }
        if (group->GetCount() == 0) {
            // An empty group is refused, and the model stays untouched: the redo tail must
            // survive, which CheckState sees in the count.
            EXPECT_FALSE(history_.Do(std::move(group)));
            return;
        }
        ASSERT_TRUE(history_.Do(std::move(group)));
        Record(false, endsWithAdd);  // a group never merges into the command before it
    }

    void DoFailing()
    {
        auto bad = std::make_unique<TraceCmd>(trace_, "x");
        bad->fault = TraceCmd::Fault::FalseOnExecute;
        EXPECT_FALSE(history_.Do(std::move(bad)));
    }

    void Undo()
    {
        const bool can = current_ >= 0;
        EXPECT_EQ(history_.Undo(), can);
        if (!can)
            return;
        --current_;
        EXPECT_EQ(doc_, states_[current_ + 1].doc);
        ExpectHeardModified();
    }

    void Redo()
    {
        const bool can = static_cast<std::size_t>(current_ + 2) < states_.size();
        EXPECT_EQ(history_.Redo(), can);
        if (!can)
            return;
        ++current_;
        EXPECT_EQ(doc_, states_[current_ + 1].doc);
        ExpectHeardModified();
    }

    void Save()
    {
        history_.SetSavePoint();
        // Remembers the id and not the position, so undoing and then making a different edit at
        // the same position still counts as modified.
        savedId_ = states_[current_ + 1].id;
    }

    void Clear()
    {
        history_.Clear();
        State now = states_[current_ + 1];
        // The document and its id stay, so the modified flag is unaffected, but there is no
        // command left for the next add to merge into.
        now.endsWithAdd = false;
        states_ = {now};
        current_ = -1;
    }

    bool Modified() const { return states_[current_ + 1].id != savedId_; }

    void ExpectHeardModified()
    {
        ASSERT_FALSE(env_.modify->heard.empty());
        EXPECT_EQ(env_.modify->heard.back(), Modified() ? 1u : 0u);
    }

    void CheckState()
    {
        ASSERT_EQ(history_.GetCount(), states_.size() - 1);
        ASSERT_EQ(history_.GetCurrent(), current_);
        EXPECT_EQ(history_.IsModified(), Modified());
        EXPECT_EQ(doc_, states_[current_ + 1].doc);
    }

    EditorEnvironment env_;
    TCommands history_;
    TinyDoc doc_;
    std::vector<std::string> trace_;
    std::mt19937 rng_;
    bool withClear_;
    std::vector<State> states_;  // states_[p + 1]: the document at position p
    std::ptrdiff_t current_ = -1;
    int nextId_ = 0;
    int savedId_ = 0;
};

TEST(HistoryRandom, UndoingEverythingRestoresTheStart)
{
    // Fixed seeds let a failing run be repeated with the same standard library. The even ones, 2,
    // 2024 and 424242, include Clear.
    for (unsigned seed : {1u, 2u, 3u, 17u, 99u, 2024u, 65537u, 424242u}) {
        SCOPED_TRACE(seed);
        RandomRun run(seed, /*withClear=*/seed % 2 == 0);
        std::size_t longest = 0;
        for (int i = 0; i < 4000 && !run.Failed(); ++i) {
            run.Step();
            longest = std::max(longest, run.Count());
        }
        EXPECT_GT(longest, 40u) << "the run should build up a real history";
        run.UnwindAndReplay();
        if (run.Failed())
            break;
    }
}

}  // namespace
